#include "utf8/filter.h"
#include "utf8/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "io/files.h"
#include "listing/pump.h"
#include "listing/texts.h"
#include "trovink.h"
#include "utf8/peeked.h"
#include "utf8/song_run.h"

namespace trovink::utf8 {

int run(int argc, const char* const* argv, Files& files, Sink& out, Sink& err, const Context& context) {
  Options options;
  int first = 1;
  if (!parse(argc, argv, options, first)) {
    err.write(kUsage, std::strlen(kUsage));
    return 2;
  }
  if (options.request == Request::help) {
    const std::string text = kUsage + std::string(kHelpLine);
    return out.write(text.data(), text.size()) ? 0 : 1;
  }
  if (options.request == Request::version) {
    const std::string text = "trovink-utf8 " + std::string(version()) + "\n";
    return out.write(text.data(), text.size()) ? 0 : 1;
  }
  const bool pictures = options.controls == Controls::pictures ||
                        (options.controls == Controls::automatic && context.terminal);
  if (options.song.any()) {
    std::vector<std::string> inputs(argv + std::min(argc, first), argv + argc);
    if (inputs.empty()) inputs.emplace_back("-");
    return run_song(options.song, {options.texts, options.sixteen, options.total_time}, inputs, files, out, err,
                    context.buffer_size, pictures);
  }
  // --no-filename: what each input writes, without its first line.
  class FirstLineDropped final : public Sink {
   public:
    explicit FirstLineDropped(Sink& to) : to_(to) {}
    void arm() { dropping_ = true; }
    bool write(const char* p, std::size_t n) override {
      if (dropping_) {
        const void* lf = std::memchr(p, '\n', n);
        if (lf == nullptr) return true;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
        dropping_ = false;
        p += k;
        n -= k;
        if (n == 0) return true;
      }
      return to_.write(p, n);
    }
    std::string error() const override { return to_.error(); }

   private:
    Sink& to_;
    bool dropping_ = false;
  } dropped(out);
  listing::Pump pump(options.no_filename ? static_cast<Sink&>(dropped) : out, std::max<std::size_t>(context.buffer_size, 16),
                options.texts, options.sixteen, pictures);
  std::vector<std::string> names(argv + std::min(argc, first), argv + argc);
  if (names.empty()) names.emplace_back("-");
  int code = 0;
  try {
    for (const std::string& name : names) {
      std::string reason, warnings;
      const std::unique_ptr<Source> source = files.open(name, reason);
      if (source != nullptr) {
        if (options.no_filename) {
          pump.flush();
          dropped.arm();
        }
        pump.begin();
        // The first bytes tell a MIDI file from a listing (which may begin
        // with its line "RIFF format").
        unsigned char peeked[listing::kMidiPeek];
        std::size_t n = 0;
        for (std::size_t k; n < listing::kMidiPeek && (k = source->read(peeked + n, listing::kMidiPeek - n)) != 0;) n += k;
        if (listing::is_midi_file(peeked, n)) {
          PeekedSource midi(*source, peeked, n);
          listing::PumpSink sink(pump);
          trovink::Options listing;
          listing.time_mode = options.total_time ? trovink::TimeMode::total : trovink::TimeMode::delta;
          listing.widths = options.sixteen ? trovink::Widths::i16 : trovink::Widths::i32;
          const trovink::Outcome outcome = trovink::list(listing, files.listed_name(name), &midi, sink);
          const int listed = outcome.exit_code;
          // trovink's warnings on a cut file, as trovink itself gives them.
          warnings = trovink::warnings(outcome, "trovink-utf8", name);
          warnings.erase(std::remove(warnings.begin(), warnings.end(), '\r'), warnings.end());
          if (sink.failed) throw WriteFailed{};
          if (listed != 0) code = 1;
        } else {
          pump.push(peeked, n);
          for (;;) {
            std::size_t room;
            unsigned char* dst = pump.space(room);
            const std::size_t k = source->read(dst, room);
            if (k == 0) break;
            pump.commit(k);
          }
        }
        pump.end();
        if (!warnings.empty()) {
          pump.flush();
          err.write(warnings.data(), warnings.size());
        }
        reason = source->error();
        if (reason.empty()) continue;
      }
      // What came before the failure goes out first.
      pump.flush();
      message(err, name, reason.empty() ? "can't open" : reason);
      code = 1;
    }
    pump.flush();
  } catch (const WriteFailed&) {
    message(err, "write error", out.error());
    return 1;
  }
  return code;
}

}  // namespace trovink::utf8
