#include "smf.h"

#include <cstring>
#include <utility>

#include "channel.h"
#include "tables.h"

namespace trovink::TROVINK_NS {

namespace {

bool read_block(Run& run, std::size_t size) { return run.in.read_block(run.capture_buffer.data(), size); }

void read_or_fail(Run& run, std::size_t size) {
  if (!read_block(run, size)) throw Fatal{kCantRead};
}

bool starts_with(const Run& run, const char (&id)[5]) { return std::memcmp(run.capture_buffer.data(), id, 4) == 0; }

Long little_endian32(const unsigned char* p) {
  return wrap_long(static_cast<ULong>(p[0]) | static_cast<ULong>(p[1]) << 8 | static_cast<ULong>(p[2]) << 16 |
                   static_cast<ULong>(p[3]) << 24);
}

Long big_endian32(const unsigned char* p) {
  return wrap_long(static_cast<ULong>(p[0]) << 24 | static_cast<ULong>(p[1]) << 16 | static_cast<ULong>(p[2]) << 8 |
                   static_cast<ULong>(p[3]));
}

// "chunk size=%ld:" and the four bytes of the size as they stand in the file.
void print_riff_size(Run& run, const unsigned char* p) {
  run.track_length = little_endian32(p);
  run.out.lit("chunk size=");
  run.out.dec(run.track_length);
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
    read_or_fail(run, 4);
  }
  if (!starts_with(run, "MThd")) throw Fatal{kNotMidi};
  out.lit("standard MIDI file");
  out.newline();

  read_or_fail(run, 4);
  // Only the last byte of the length field counts: the header is 0 to 255 bytes.
  const Long length = b[3];
  run.track_length = length;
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

namespace {

// The fence for the rest of the current track: the reads that keep
// track_bytes_read within track_length.
void set_fence(Run& run) {
  const std::int64_t allowed = std::int64_t{run.track_length} - run.track_bytes_read;
  run.in.set_fence(allowed > 0 ? static_cast<std::size_t>(allowed) : 0);
}

}  // namespace

Int read_counted(Run& run) {
  run.track_bytes_read = wrap_long(static_cast<ULong>(run.track_bytes_read) + static_cast<ULong>(run.in.taken()));
  const Int c = static_cast<Int>(run.in.get());
  run.track_bytes_read = wrap_long(static_cast<ULong>(run.track_bytes_read) + 1u);
  if (run.track_bytes_read > run.track_length) end_of_track(run, c);
  set_fence(run);
  return c;
}

void end_of_track(Run& run, Int c) {
  run.out.lit("---------- track ");
  run.out.dec(run.track_number);
  run.out.lit(" end");
  run.out.newline();
  run.track_number = wrap_int(static_cast<std::uint32_t>(run.track_number) + 1u);
  if (run.track_number < run.track_count) {
    if (c != -1) run.in.unget();
    throw TrackRestart{};
  }
}

namespace {

// "track %d data length=%ld": the chunk header of the next track.
void read_track_header(Run& run) {
  Writer& out = run.out;
  unsigned char* b = run.capture_buffer.data();
  read_or_fail(run, 4);
  if (!starts_with(run, "MTrk")) {
    b[4] = 0;  // the four bytes are printed as a text, up to a NUL among them
    out.text(reinterpret_cast<const char*>(b));
    out.newline();
    throw Fatal{kNotMidi};
  }
  out.lit("track ");
  out.dec(run.track_number);
  read_or_fail(run, 4);
  run.track_length = big_endian32(b);
  out.lit(" data length=");
  out.dec(run.track_length);
  out.newline();
  run.track_bytes_read = 0;
  set_fence(run);
}

// The length of an F0 or F7 event: a variable-length quantity in a plain
// integer, bits shifted past its top lost.  -1 when the input ends inside it.
bool read_exclusive_length(Run& run, Int& length) {
  UInt value = 0;
  for (;;) {
    const Int c = read_byte(run);
    if (c == -1) return false;
    value = static_cast<UInt>(static_cast<UInt>(value << 7) + static_cast<UInt>(c & 0x7F));
    if ((c & 0x80) == 0) break;
  }
  length = static_cast<Int>(value);
  return true;
}

using Decoder = Int (*)(Int, Run&);

// The decoders of the channel messages, by the status's high nibble.
constexpr Decoder kChannelDecoders[8] = {
    print_note,          print_note,           print_note,      print_control_change,
    print_program_change, print_channel_pressure, print_pitch_bend, nullptr,
};

// The channel column and kind word of every channel status, "ch=0 n_off" to
// "ch=f pitch", and the channel column under running status, "ch=0 -----" to
// "ch=f -----": ten characters each, written as one piece.
struct ChannelColumnTexts {
  char own[0x70][11];   // by status - 0x80
  char running[16][11];  // by channel
};
consteval ChannelColumnTexts make_channel_column_texts() {
  constexpr const char* kKinds[7] = {"n_off", "nt_on", "after", "contc", "progc", "c_prs", "pitch"};
  ChannelColumnTexts t{};
  for (int status = 0x80; status < 0xF0; ++status) {
    char* text = t.own[status - 0x80];
    const char* kind = kKinds[(status >> 4) - 8];
    text[0] = 'c';
    text[1] = 'h';
    text[2] = '=';
    text[3] = detail::kHexDigits[status & 0x0F];
    text[4] = ' ';
    for (int i = 0; i < 5; ++i) text[5 + i] = kind[i];
  }
  for (int channel = 0; channel < 16; ++channel) {
    char* text = t.running[channel];
    text[0] = 'c';
    text[1] = 'h';
    text[2] = '=';
    text[3] = detail::kHexDigits[channel];
    for (int i = 4; i < 10; ++i) text[i] = i == 4 ? ' ' : '-';
  }
  return t;
}
constexpr ChannelColumnTexts kChannelColumnTexts = make_channel_column_texts();

template <std::size_t... I>
consteval std::array<Piece, sizeof...(I)> own_columns(std::index_sequence<I...>) {
  return {Piece(kChannelColumnTexts.own[I])...};
}
template <std::size_t... I>
consteval std::array<Piece, sizeof...(I)> running_columns(std::index_sequence<I...>) {
  return {Piece(kChannelColumnTexts.running[I])...};
}
constexpr std::array<Piece, 0x70> kOwnColumns = own_columns(std::make_index_sequence<0x70>{});
constexpr std::array<Piece, 16> kRunningColumns = running_columns(std::make_index_sequence<16>{});

// A channel message's data from its first byte on, and for a note on in
// channel 10 the drum name of its key.  Returns the event's last byte.  Notes
// and bends, the commonest, are decoded inline; the rest through the table.
Int channel_data(Run& run, Int status, Int first) {
  const int kind = (status >> 4) - 8;
  const Int last = kind <= 2   ? print_note(first, run)
                   : kind == 6 ? print_pitch_bend(first, run)
                               : kChannelDecoders[kind](first, run);
  if (kind == 1 && (status & 0x0F) == 9 && first >= kFirstDrumKey && first <= kLastDrumKey) {
    run.out.lit(" ");
    const auto i = static_cast<std::size_t>(first + kDrumKeyOffset);
    run.out.chars(name_table[i], name_sizes[i]);
  }
  return last;
}

// " x%2x" with one more byte of a system common message.
Int system_data_byte(Run& run) {
  const Int c = read_byte(run);
  run.out.lit(" x");
  run.out.hex(hex_bits(c), 2);
  return c;
}

// A message with a status from F0 to FF; returns the event's last byte.
Int system_message(Run& run, Int status) {
  Writer& out = run.out;
  switch (status) {
    case 0xF0:
    case 0xF7: {
      out.lit(status == 0xF0 ? Lit("F0_sts") : Lit("F7_sts"));
      Int length = 0;
      if (!read_exclusive_length(run, length)) return -1;
      return status == 0xF0 ? print_exclusive(length, run) : print_escape(length, run);
    }
    case 0xF1:
      out.lit("\xB8\xB5\xB0\xC0\xB0\xCC\xDA\xB0\xD1\xD2\xAF\xBE\xB0\xBC\xDE");  // ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ
      return system_data_byte(run);
    case 0xF2:
      out.lit("\xBF\xDD\xB8\xDE\xCE\xDF\xBC\xDE\xBC\xAE\xDD\xCE\xDF\xB2\xDD\xC0");  // ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ
      system_data_byte(run);
      return system_data_byte(run);
    case 0xF3:
      out.lit("\xBF\xDD\xB8\xDE\xBE\xDA\xB8\xC4");  // ｿﾝｸﾞｾﾚｸﾄ
      return system_data_byte(run);
    case 0xF5: {
      out.lit("partch");
      const Int c = read_byte(run);
      out.lit(" c=");
      out.dec(c);
      return c;
    }
    case 0xF6:
      out.lit("\xC1\xAD\xB0\xDD\xD8\xB8\xB4\xBD\xC4");  // ﾁｭｰﾝﾘｸｴｽﾄ
      return status;
    case 0xF8:
      out.lit("\xC0\xB2\xD0\xDD\xB8\xDE\xB8\xDB\xAF\xB8");  // ﾀｲﾐﾝｸﾞｸﾛｯｸ
      return status;
    case 0xFA:
      out.lit("start");
      return status;
    case 0xFB:
      out.lit("continue");
      return status;
    case 0xFC:
      out.lit("stop");
      return status;
    case 0xFE:
      out.lit("\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)");  // ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)
      return status;
    case 0xFF:
      out.lit("meta ");
      return print_meta(read_byte(run), run);
    default:  // F4, F9, FD
      out.lit("\x96\xA2\x92\xE8\x8B\x60");  // 未定義
      return status;
  }
}

// A data byte (or -1) where a status byte was due and no channel status is
// running.  Returns the event's last byte.
Int running_status_other(Run& run, Int running_status, Int b) {
  Writer& out = run.out;
  out.lit("---- -----");
  if (running_status == 0xF5) {
    out.lit(" c=");
    out.dec(b);
  } else {
    out.lit("running status error ");
    out.hex(hex_bits(b));
  }
  return b;
}

// A delta time of one or two bytes that stand before the input's fence, read
// with no branch on its length (which varies from event to event, and
// would be mispredicted).  False, with nothing read, if that does not apply.
bool read_short_delta(Input& in, ULong& delta) {
  if (!in.before_fence(2)) return false;
  const auto b0 = static_cast<ULong>(in.peek(0));
  const auto b1 = static_cast<ULong>(in.peek(1));
  if ((b0 & b1 & 0x80) != 0) return false;  // three bytes or more
  const ULong two = b0 >> 7;  // 1 when a second byte follows
  delta = (b0 & 0x7F) << (7 * two) | (b1 & (0 - two));
  in.take(1 + two);
  return true;
}

// "%9ld " of the times 0 to 999, the commonest by far.
consteval Piece time_piece(int t) {
  char s[10];
  for (int i = 8; i >= 0; --i) {
    s[i] = (i == 8 || t != 0) ? static_cast<char>('0' + t % 10) : ' ';
    t /= 10;
  }
  s[9] = ' ';
  return Piece(std::string_view(s, 10));
}
constexpr std::array<Piece, 1000> kTimePieces = []() consteval {
  std::array<Piece, 1000> t{};
  for (int i = 0; i < 1000; ++i) t[static_cast<std::size_t>(i)] = time_piece(i);
  return t;
}();

// The time column: "%9ld " with the delta or the total time.
void print_time(Writer& out, Long time) {
  if (static_cast<ULong>(time) < kTimePieces.size()) {
    out.piece(kTimePieces[static_cast<std::size_t>(time)], uniform_size(kTimePieces));
  } else {
    out.dec(time, 9);
    out.lit(" ");
  }
}

// The events of the current track, until the input ends.
void print_events(Run& run) {
  Writer& out = run.out;
  Int running_status = 0;
  Long total = 0;
  for (;;) {
    ULong delta = 0;
    if (!read_short_delta(run.in, delta)) {
      for (;;) {
        const Int c = read_byte(run);
        if (c == -1) return;
        delta = delta * 128u + static_cast<ULong>(c & 0x7F);
        if ((c & 0x80) == 0) break;
      }
    }
    total = wrap_long(static_cast<ULong>(total) + delta);
    print_time(out, run.time_mode == 0 ? wrap_long(delta) : total);

    Int b = read_byte(run);
    if (b >= 0x80 && b <= 0xFE) running_status = b;
    if (b >= 0xF0) {
      b = system_message(run, b);
    } else if (b < 0x80 && (running_status < 0x80 || running_status > 0xEF)) {
      b = running_status_other(run, running_status, b);
    } else {
      // A channel message, with its own status byte (now the running status)
      // or under running status with b as its first data byte.
      Int first = b;
      if (b >= 0x80) {
        out.piece(kOwnColumns[static_cast<std::size_t>(b - 0x80)], uniform_size(kOwnColumns));
        first = read_byte(run);
      } else {
        out.piece(kRunningColumns[static_cast<std::size_t>(running_status & 0x0F)], uniform_size(kRunningColumns));
      }
      b = channel_data(run, running_status, first);
    }
    out.newline();
    if (b == -1) return;
  }
}

}  // namespace

void print_tracks(Run& run) {
  run.track_number = 0;
  for (;;) {
    try {
      // A read past the end of a track lands here again for the next one.
      read_track_header(run);
      print_events(run);
      return;
    } catch (const TrackRestart&) {
    }
  }
}

}  // namespace trovink::TROVINK_NS
