#include "utf8/summary_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/files.h"
#include "song/summary_text.h"
#include "utf8/peeked.h"

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;

}  // namespace

int run_summary(bool as_json, const ListingChoice& choice, const std::vector<std::string>& names, Files& files,
                Sink& out, Sink& err, std::size_t buffer_size) {
  std::vector<Byte> buf(std::max<std::size_t>(buffer_size, 16));
  int code = 0;
  for (const std::string& name : names) {
    song::SummaryTold told;
    told.file = name;
    std::string reason;
    std::unique_ptr<song::SummaryGather> gather = std::make_unique<song::SummaryGather>(choice.sixteen, choice.texts);
    std::unique_ptr<Source> source = files.open(name, reason);
    // The first bytes of the input, `n` of them in `peeked`.
    Byte peeked[listing::kMidiPeek];
    std::size_t n = 0;
    const auto peek = [&] {
      n = 0;
      for (std::size_t k; n < listing::kMidiPeek && (k = source->read(peeked + n, listing::kMidiPeek - n)) != 0;) n += k;
    };
    if (source == nullptr) {
      told.error = reason.empty() ? "can't open" : reason;
    } else {
      peek();
      bool scanned = false;
      // A MIDI file that opens again is read from its own bytes first; where
      // it is not a plain one (song/midi_scan.h), it is opened again and
      // listed as any other.
      if (listing::is_midi_file(peeked, n) && files.rereadable(name)) {
        PeekedSource midi(*source, peeked, n);
        scanned = gather->midi(midi, files.listed_name(name)) && source->error().empty();
        if (!scanned) {
          gather = std::make_unique<song::SummaryGather>(choice.sixteen, choice.texts);
          source = files.open(name, reason);
          if (source == nullptr)
            told.error = reason.empty() ? "can't open" : reason;
          else
            peek();
        }
      }
      if (scanned || source == nullptr) {
        // (the figures are gathered, or the file is gone)
      } else if (listing::is_midi_file(peeked, n)) {
        PeekedSource midi(*source, peeked, n);
        song::gather_midi(midi, files.listed_name(name), name, choice.sixteen, *gather, told);
      } else {
        gather->bytes(peeked, n);
        for (std::size_t k; (k = source->read(buf.data(), buf.size())) != 0;) gather->bytes(buf.data(), k);
      }
      gather->end();
      if (source != nullptr && !source->error().empty()) told.error = source->error();
    }
    const std::string text = song::summary_text(as_json, told, *gather);
    if (!told.error.empty()) code = 1;
    if (!out.write(text.data(), text.size())) {
      message(err, "write error", out.error());
      return 1;
    }
  }
  return code;
}

}  // namespace trovink::utf8
