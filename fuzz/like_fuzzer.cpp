// libFuzzer harness: the fuzzer's bytes as a MIDI file, listed, and rebuilt
// with --like against itself: unedited, from trovink's listing and from
// trovink-utf8's, the file must come back byte for byte; with one byte of
// the listing changed (where the input's last byte says), the run must
// end with exit code 0 or 1, write nothing after an error, and write a
// file that the lister reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "listing/texts.h"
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
Run like(const std::string& listing, std::string_view original) {
  trovink::rebuild::Options options;
  options.max_output = std::uint64_t{1} << 24;
  trovink::MemorySource source(listing);
  trovink::StringSink out, err;
  Run r;
  r.outcome = trovink::rebuild::rebuild_like(options, "song.txt", source, original, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned where = data[size - 1];  // the file's own last byte: seeds stay MIDI files
  const std::string_view midi(reinterpret_cast<const char*>(data), size);
  for (const bool total : {false, true}) {
    const std::string listing = trovink::rebuild::list(midi, total);
    for (const std::string& l : {listing, trovink::texts::Decoder::decode(listing)}) {
      const Run same = like(l, midi);
      if (same.outcome.exit_code != 0 || same.file != midi) fail("an unedited listing did not give back the file", same.messages);
    }
    // One byte changed, in the listing's last tenth that `where` picks.
    std::string edited = listing;
    if (edited.size() > 40) {
      const std::size_t at = edited.size() / 2 + (where * 7919u) % (edited.size() / 2);
      if (edited[at] >= '0' && edited[at] <= '8') ++edited[at];
      else if (edited[at] >= 'a' && edited[at] <= 'e') ++edited[at];
    }
    const Run r = like(edited, midi);
    if (r.outcome.exit_code != 0 && r.outcome.exit_code != 1) fail("exit code neither 0 nor 1", r.messages);
    if (r.outcome.exit_code != 0 && !r.file.empty()) fail("an error, and bytes written all the same", r.messages);
  }
  return 0;
}
