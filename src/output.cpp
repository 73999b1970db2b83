#include "output.h"

#include <array>

namespace trovink {

namespace {

constexpr std::array<std::array<char, 2>, 100> make_pairs() {
  std::array<std::array<char, 2>, 100> t{};
  for (int i = 0; i < 100; ++i) t[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  return t;
}
constexpr auto kDecPairs = make_pairs();

}  // namespace

void Writer::text(const char* s) {
  for (; *s; ++s) byte(static_cast<unsigned char>(*s));
}

void Writer::dec(std::int32_t v, int width) {
  char tmp[12];
  char* const e = tmp + sizeof tmp;
  char* p = e;
  std::uint32_t u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  while (u >= 100) {
    p -= 2;
    std::memcpy(p, kDecPairs[u % 100].data(), 2);
    u /= 100;
  }
  if (u >= 10) {
    p -= 2;
    std::memcpy(p, kDecPairs[u].data(), 2);
  } else {
    *--p = static_cast<char>('0' + u);
  }
  if (v < 0) *--p = '-';
  const int n = static_cast<int>(e - p);
  const int pad = width > n ? width - n : 0;
  room(static_cast<std::size_t>(pad + n));
  std::memset(pos_, ' ', static_cast<std::size_t>(pad));
  pos_ += pad;
  std::memcpy(pos_, p, static_cast<std::size_t>(n));
  pos_ += n;
}

void Writer::hex(std::uint32_t v, int width) {
  char tmp[8];
  char* const e = tmp + sizeof tmp;
  char* p = e;
  do {
    *--p = detail::kHexDigits[v & 15];
    v >>= 4;
  } while (v != 0);
  const int n = static_cast<int>(e - p);
  const int pad = width > n ? width - n : 0;
  room(static_cast<std::size_t>(pad + n));
  std::memset(pos_, ' ', static_cast<std::size_t>(pad));
  pos_ += pad;
  std::memcpy(pos_, p, static_cast<std::size_t>(n));
  pos_ += n;
}

void Writer::drain() {
  const auto n = static_cast<std::size_t>(pos_ - buf_);
  pos_ = buf_;
  if (n != 0 && !sink_.write(buf_, n)) throw WriteFailed{};
}

void Writer::flush() { drain(); }

}  // namespace trovink
