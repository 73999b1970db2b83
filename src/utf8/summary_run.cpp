#include "utf8/summary_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/files.h"
#include "song/summary_text.h"
#include "utf8/peeked.h"
#include "utf8/spool.h"

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;

// An input read once, again from its temporary file: failed where the
// input failed, as the input itself is (utf8/peeked.h) to a listing of it.
class Replay final : public Source {
 public:
  Replay(Spool& spool, const Source& input) : spool_(spool), input_(input) {}
  std::size_t read(unsigned char* dst, std::size_t size) override { return spool_.read(dst, size); }
  bool failed() const override { return !input_.error().empty(); }
  bool close() override { return true; }

 private:
  SpoolSource spool_;
  const Source& input_;
};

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
      // A MIDI file is read from its own bytes first; where it is not a
      // plain one (song/midi_scan.h), it is listed as any other: opened
      // again, or where it can be read but once (standard input, a pipe),
      // from the temporary file that has held what the scan read, and the
      // rest of it after (without a temporary file, it is listed as it
      // comes).
      const bool midi_file = listing::is_midi_file(peeked, n);
      std::unique_ptr<Spool> spool;
      if (midi_file && !files.rereadable(name)) {
        spool = std::make_unique<Spool>();
        if (!spool->ok()) spool.reset();
      }
      std::unique_ptr<Replay> replay;
      if (midi_file && (spool != nullptr || files.rereadable(name))) {
        if (spool) spool->write(peeked, n);
        Keeping kept(*source, spool.get());
        PeekedSource midi(kept, peeked, n);
        scanned = gather->midi(midi, files.listed_name(name)) && source->error().empty();
        if (!scanned) {
          gather = std::make_unique<song::SummaryGather>(choice.sixteen, choice.texts);
          if (spool) {
            while (source->error().empty() && kept.read(buf.data(), buf.size()) != 0) {
            }
            if (source->error().empty() && !spool->ok()) told.error = "can't hold the input in a temporary file";
            replay = std::make_unique<Replay>(*spool, *source);
          } else {
            source = files.open(name, reason);
            if (source == nullptr)
              told.error = reason.empty() ? "can't open" : reason;
            else
              peek();
          }
        }
      }
      if (scanned || source == nullptr || !told.error.empty()) {
        // (the figures are gathered, or the file is gone)
      } else if (replay != nullptr) {
        song::gather_midi(*replay, files.listed_name(name), name, choice.sixteen, *gather, told);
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
