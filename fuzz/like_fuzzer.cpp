// libFuzzer harness: the fuzzer's bytes as a MIDI file, listed, and rebuilt
// with --like against itself: unedited, from trovink's listing, from
// trovink-utf8's and from trovink16's, the file must come back byte for byte; with one byte of
// the listing changed (where the input's last byte says), a line taken out
// or doubled, in trovink's listing or in trovink-utf8's (with LF, or with
// CR LF and a byte order mark; the last byte picks), the run must end with exit code 0 or 1 and
// write nothing after an error.  Every run, read in a stream (a few bytes at a time), must
// write what the way that holds the listings whole writes (rebuild_like_whole)
// byte for byte, messages and outcome too; and where the file is plain, the
// walk of that stream must be where the rebuild of its listing puts each line
// (walk_failure).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/input.h"
#include "listing/texts.h"
#include "rebuild/from_utf8.h"
#include "rebuild/like.h"
#include "rebuild/round_trip.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& messages) {
  std::fprintf(stderr, "like_fuzzer: %s\n%s", what, messages.c_str());
  std::abort();
}

struct Run {
  trovink::rebuild::Outcome outcome;
  std::string file, messages;
};
// The file written is bounded at 1 MiB: an edited length may ask for far
// more, and each run lists what it wrote, a byte at a time under the
// sanitizers (at 16 MiB one input took over five seconds).
trovink::rebuild::Options options() {
  trovink::rebuild::Options o;
  o.max_output = std::uint64_t{1} << 20;
  return o;
}
Run like(const std::string& listing, std::string_view original, std::size_t first_read) {
  trovink::TrickleSource source(listing, first_read);
  trovink::StringSink out, err;
  Run r;
  r.outcome = trovink::rebuild::rebuild_like(options(), "song.txt", source, original, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  return r;
}
Run like_whole(const std::string& listing, std::string_view original) {
  trovink::StringSink out, err;
  Run r;
  r.outcome = trovink::rebuild::rebuild_like_whole(options(), "song.txt", listing, original, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  return r;
}

// The run on `listing`, held to the whole way's.
Run checked(const std::string& listing, std::string_view original, unsigned where) {
  const Run r = like(listing, original, 1 + where % 7);
  const Run w = like_whole(listing, original);
  if (r.outcome.exit_code != w.outcome.exit_code || r.file != w.file || r.messages != w.messages ||
      r.outcome.notes != w.outcome.notes || r.outcome.size != w.outcome.size ||
      trovink::rebuild::known_exception(r.outcome) != trovink::rebuild::known_exception(w.outcome))
    fail("the stream and the whole listing write otherwise", r.messages + "---\n" + w.messages);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned where = data[size - 1];  // the file's own last byte: seeds stay MIDI files
  const std::string_view midi(reinterpret_cast<const char*>(data), size);
  for (const bool total : {false, true}) {
    const std::string failure = trovink::rebuild::walk_failure(midi, total);
    if (!failure.empty()) fail("the walk is not the rebuild's", failure + "\n");
    const std::string listing = trovink::rebuild::list(midi, total);
    for (const std::string& l :
         {listing, trovink::texts::Decoder::decode(listing), trovink::rebuild::list(midi, total, true)}) {
      const Run same = checked(l, midi, where);
      if (same.outcome.exit_code != 0 || same.file != midi) fail("an unedited listing did not give back the file", same.messages);
    }
    // Without --like, trovink-utf8's listing read back with --texts: where the
    // listing holds no byte of 80 and above, the file that trovink's listing
    // rebuilds to.
    {
      const std::string shown = trovink::texts::Decoder::decode(listing);
      trovink::MemorySource a(shown), b(listing);
      trovink::StringSink out_a, err_a, out_b, err_b;
      const auto r = trovink::rebuild::rebuild_read(options(), {trovink::texts::Texts::automatic, true}, "song.txt", a,
                                                    out_a, err_a);
      const auto plain = trovink::rebuild::rebuild(options(), "song.txt", b, out_b, err_b);
      if (r.exit_code != 0 && r.exit_code != 1) fail("exit code neither 0 nor 1", err_a.text);
      if (r.exit_code != 0 && !out_a.text.empty()) fail("an error, and bytes written all the same", err_a.text);
      bool ascii = true;
      for (const char c : listing) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (ascii && (r.exit_code != plain.exit_code || out_a.text != out_b.text))
        fail("an ASCII listing read back from UTF-8 gives another file", err_a.text + "---\n" + err_b.text);
    }
    if (listing.size() <= 40) continue;
    // The same edits on trovink's listing and on trovink-utf8's (read in a
    // stream through its conversion back), that one also with CR LF line
    // ends and a byte order mark.
    const std::string shown = trovink::texts::Decoder::decode(listing);
    std::string crlf = "\xEF\xBB\xBF";
    for (const char c : shown) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    // One of the three for each input (the input's last byte picks), to keep
    // each run short.
    {
      const std::string& source = (where >> 5) % 3 == 0 ? listing : (where >> 5) % 3 == 1 ? shown : crlf;
      // One byte changed, in the listing's last half where `where` picks.
      std::string edited = source;
      const std::size_t at = edited.size() / 2 + (where * 7919u) % (edited.size() / 2);
      if (edited[at] >= '0' && edited[at] <= '8') ++edited[at];
      else if (edited[at] >= 'a' && edited[at] <= 'e') ++edited[at];
      // The line there taken out, and doubled.
      const std::size_t begin = source.rfind('\n', at) + 1, end = source.find('\n', at);
      const std::string line = end == std::string::npos ? source.substr(begin) : source.substr(begin, end + 1 - begin);
      for (const std::string& l : {edited, source.substr(0, begin) + source.substr(begin + line.size()),
                                   source.substr(0, begin) + line + source.substr(begin)}) {
        const Run r = checked(l, midi, where);
        if (r.outcome.exit_code != 0 && r.outcome.exit_code != 1) fail("exit code neither 0 nor 1", r.messages);
        if (r.outcome.exit_code != 0 && !r.file.empty()) fail("an error, and bytes written all the same", r.messages);
      }
    }
  }
  return 0;
}
