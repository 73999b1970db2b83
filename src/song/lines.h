// Bytes cut into lines at their line feeds, a CR just before one dropped;
// each line goes to `f(p, n, ends)` (`ends`: a line feed followed it).  Only
// a line that spans two pieces is copied.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace trovink::song {

class Lines {
 public:
  template <typename F>
  void push(const unsigned char* p, std::size_t n, F& f) {
    while (n != 0) {
      const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', n));
      if (lf == nullptr) {
        carry_.insert(carry_.end(), p, p + n);
        return;
      }
      const auto k = static_cast<std::size_t>(lf - p);
      if (carry_.empty()) {
        line(p, k, f);
      } else {
        carry_.insert(carry_.end(), p, p + k);
        line(carry_.data(), carry_.size(), f);
        carry_.clear();
      }
      p = lf + 1;
      n -= k + 1;
    }
  }
  // The last line, without a line feed after it.
  template <typename F>
  void finish(F& f) {
    if (!carry_.empty()) f(carry_.data(), carry_.size(), false);
    carry_.clear();
  }

 private:
  template <typename F>
  static void line(const unsigned char* p, std::size_t n, F& f) {
    f(p, n != 0 && p[n - 1] == '\r' ? n - 1 : n, true);
  }
  std::vector<unsigned char> carry_;
};

}  // namespace trovink::song
