// The first layer of a file: the RIFF wrapper (RMID) when there is one, and
// the file header, MThd.
#include "smf/smf.h"
#include "smf/chunks.h"

namespace trovink::TROVINK_NS {

namespace {

Long little_endian32(const unsigned char* p) {
  return wrap_long(static_cast<ULong>(p[0]) | static_cast<ULong>(p[1]) << 8 | static_cast<ULong>(p[2]) << 16 |
                   static_cast<ULong>(p[3]) << 24);
}

// "chunk size=%ld:" and the four bytes of the size as they stand in the file.
void print_riff_size(Run& run, const unsigned char* p) {
  run.out.lit("chunk size=");
  run.out.dec(little_endian32(p));
  run.out.lit(":");
  for (int i = 0; i < 4; ++i) run.out.space_hex2(p[i]);
  run.out.newline();
}

void print_chars(Run& run, const unsigned char* p) {
  for (int i = 0; i < 4; ++i) run.out.byte(p[i]);
  run.out.newline();
}

}  // namespace

void print_header(Run& run) {
  Writer& out = run.out;
  const unsigned char* b = run.capture_buffer.data();

  read_or_fail(run, 4);
  if (starts_with(run, "RIFF")) {
    out.lit("RIFF format");
    out.newline();
    read_or_fail(run, 8);
    print_riff_size(run, b);
    out.lit("form  type=");
    print_chars(run, b + 4);
    read_or_fail(run, 8);
    out.lit("chunk ID=");
    print_chars(run, b);
    print_riff_size(run, b + 4);
    run.wrapper_end = run.in.offset() + static_cast<ULong>(little_endian32(b + 4));
    read_or_fail(run, 4);
  }
  if (!starts_with(run, "MThd")) throw Fatal{kNotMidi};
  out.lit("standard MIDI file");
  out.newline();

  read_or_fail(run, 4);
  // Only the last byte of the length field counts: the header is 0 to 255 bytes.
  const Long length = b[3];
  out.lit("header length=");
  out.dec(length);
  out.newline();
  if (length < 6) out.lit("header errer");
  // A short header leaves the bytes it did not reach as they were: the length
  // field itself in bytes 0 to 3, and whatever the wrapper left in 4 and 5.
  read_or_fail(run, static_cast<std::size_t>(length));

  out.lit("format  =");
  out.dec(b[1]);
  out.newline();
  out.lit("track   =");
  out.dec(b[3]);
  out.newline();
  run.track_count = b[3];
  out.lit("division=");
  out.dec(wrap_int(static_cast<std::uint32_t>(b[4]) * 256u + b[5]));
  out.newline();
  out.lit(run.time_mode == 0 ? Lit("mode    =delta time") : Lit("mode    =total time"));
  out.newline();
  for (Long i = 6; i < length; ++i) out.hex(b[i], 2);
  out.newline();
  out.lit("----------");
  out.newline();
}

}  // namespace trovink::TROVINK_NS
