#include "output.h"

namespace trovink {

// Fields wider than one block of spaces: no listing field is, but the
// writer keeps the printf meaning for any width.
void Writer::dec_wide(std::int32_t v, int width) {
  const bool minus = v < 0;
  const std::uint32_t u = minus ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  const int n = detail::decimal_digits(u) + (minus ? 1 : 0);
  for (int pad = width - n; pad > 0; pad -= detail::kPadBlock) {
    const int block = pad < detail::kPadBlock ? pad : detail::kPadBlock;
    room(static_cast<std::size_t>(block));
    detail::put(pos_, detail::kSpaces, static_cast<std::size_t>(block));
    pos_ += block;
  }
  dec(v);
}

void Writer::hex_wide(std::uint32_t v, int width) {
  for (int pad = width - detail::hex_digits(v); pad > 0; pad -= detail::kPadBlock) {
    const int block = pad < detail::kPadBlock ? pad : detail::kPadBlock;
    room(static_cast<std::size_t>(block));
    detail::put(pos_, detail::kSpaces, static_cast<std::size_t>(block));
    pos_ += block;
  }
  hex(v);
}

void Writer::drain() {
  const auto n = static_cast<std::size_t>(pos_ - buf_);
  pos_ = buf_;
  if (n != 0 && !sink_.write(reinterpret_cast<const char*>(buf_), n)) throw WriteFailed{};
}

void Writer::flush() { drain(); }

}  // namespace trovink
