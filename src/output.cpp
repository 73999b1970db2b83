#include "output.h"

namespace trovink {

// Fields wider than one block of spaces: no listing field is, but the
// writer keeps the printf meaning for any width.
void Writer::spaces(int count) {
  for (; count > 0; count -= detail::kPadBlock) {
    const int block = count < detail::kPadBlock ? count : detail::kPadBlock;
    room(static_cast<std::size_t>(block));
    detail::put(pos_, detail::kSpaces, static_cast<std::size_t>(block));
    pos_ += block;
  }
}

void Writer::dec_wide(std::int32_t v, int width) {
  const std::uint32_t u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  spaces(width - detail::decimal_digits(u) - (v < 0 ? 1 : 0));
  dec(v);
}

void Writer::hex_wide(std::uint32_t v, int width) {
  spaces(width - detail::hex_digits(v));
  hex(v);
}

void Writer::drain() {
  const auto n = static_cast<std::size_t>(pos_ - buf_);
  pos_ = buf_;
  if (n != 0 && !sink_.write(reinterpret_cast<const char*>(buf_), n)) throw WriteFailed{};
}

void Writer::flush() { drain(); }

}  // namespace trovink
