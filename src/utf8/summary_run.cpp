#include "utf8/summary_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/files.h"
#include "song/summary_text.h"

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;

constexpr std::size_t kPeek = 13;

// As the filter tells a MIDI file from a listing.
bool is_midi(const Byte* p, std::size_t n) {
  if (n >= 4 && std::memcmp(p, "MThd", 4) == 0) return true;
  if (n < 4 || std::memcmp(p, "RIFF", 4) != 0) return false;
  const std::string_view rest(reinterpret_cast<const char*>(p + 4), n - 4);
  return rest != " format" && rest.substr(0, 8) != " format\n" && rest.substr(0, 9) != " format\r\n";
}

class MidiSource final : public Source {
 public:
  MidiSource(Source& source, const Byte* peeked, std::size_t n) : source_(source), n_(n) {
    std::memcpy(peeked_, peeked, n);
  }
  std::size_t read(unsigned char* dst, std::size_t size) override {
    if (at_ < n_) {
      const std::size_t k = std::min(size, n_ - at_);
      std::memcpy(dst, peeked_ + at_, k);
      at_ += k;
      return k;
    }
    return source_.read(dst, size);
  }
  bool failed() const override { return !source_.error().empty(); }
  bool close() override { return true; }

 private:
  Source& source_;
  Byte peeked_[kPeek];
  std::size_t n_, at_ = 0;
};

void message(Sink& err, const std::string& what, const std::string& reason) {
  const std::string text = "trovink-utf8: " + what + ": " + reason + "\n";
  err.write(text.data(), text.size());
}

}  // namespace

int run_summary(bool as_json, const ListingChoice& choice, const std::vector<std::string>& names, Files& files,
                Sink& out, Sink& err, std::size_t buffer_size) {
  std::vector<Byte> buf(std::max<std::size_t>(buffer_size, 16));
  int code = 0;
  for (const std::string& name : names) {
    song::SummaryTold told;
    told.file = name;
    std::string reason;
    song::SummaryGather gather(choice.sixteen, choice.texts);
    const std::unique_ptr<Source> source = files.open(name, reason);
    if (source == nullptr) {
      told.error = reason.empty() ? "can't open" : reason;
    } else {
      Byte peeked[kPeek];
      std::size_t n = 0;
      for (std::size_t k; n < kPeek && (k = source->read(peeked + n, kPeek - n)) != 0;) n += k;
      if (is_midi(peeked, n)) {
        MidiSource midi(*source, peeked, n);
        song::gather_midi(midi, files.listed_name(name), name, choice.sixteen, gather, told);
      } else {
        gather.bytes(peeked, n);
        for (std::size_t k; (k = source->read(buf.data(), buf.size())) != 0;) gather.bytes(buf.data(), k);
      }
      gather.end();
      if (!source->error().empty()) told.error = source->error();
    }
    const std::string text = song::summary_text(as_json, told, gather);
    if (!told.error.empty()) code = 1;
    if (!out.write(text.data(), text.size())) {
      message(err, "write error", out.error());
      return 1;
    }
  }
  return code;
}

}  // namespace trovink::utf8
