// An input whose first bytes were read to tell what it is (listing/
// midi_or_listing.h): those bytes, then the rest; and trovink-utf8's message
// form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "listing/midi_or_listing.h"
#include "trovink.h"

namespace trovink::utf8 {

class PeekedSource final : public Source {
 public:
  PeekedSource(Source& source, const unsigned char* peeked, std::size_t n) : source_(source), n_(n) {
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
  unsigned char peeked_[listing::kMidiPeek];
  std::size_t n_, at_ = 0;
};

// "trovink-utf8: WHAT: REASON" on standard error (nothing more to do if the
// write fails).
inline void message(Sink& err, const std::string& what, const std::string& reason) {
  std::string text = "trovink-utf8: " + what;
  if (!reason.empty()) text += ": " + reason;
  text += '\n';
  err.write(text.data(), text.size());
}

}  // namespace trovink::utf8
