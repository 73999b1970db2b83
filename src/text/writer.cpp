#include "text/writer.h"

#include <cstdint>
#include <cstring>

namespace trovink {

void Writer::fixed6(double x) {
  TROVINK_ASSERT(x >= 1 && x < 2147483648.0);
  // x = m * 2^(e - 1075) exactly, m from 2^52 to 2^53 - 1, e its biased
  // exponent (from the bits, with no call into the maths library).
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);  // the bits of the double (std::bit_cast is not in every library)
  const auto e = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  // x * 10^6 = m * 5^6 / 2^r, r = 1075 - e - 6, from 16 to 46.  The product
  // m * 5^6 has up to 67 bits: it is made in two 64-bit halves.
  const int r = 1069 - e;
  const std::uint64_t high_part = (m >> 32) * 15625;  // below 2^35
  const std::uint64_t low_part = (m & 0xFFFFFFFF) * 15625;  // below 2^46
  const std::uint64_t lo = (high_part << 32) + low_part;
  const std::uint64_t hi = (high_part >> 32) + (lo < low_part ? 1 : 0);
  std::uint64_t n = hi << (64 - r) | lo >> r;  // x * 10^6, truncated
  const std::uint64_t rest = lo & ((std::uint64_t{1} << r) - 1);
  const std::uint64_t half = std::uint64_t{1} << (r - 1);
  if (rest > half || (rest == half && (n & 1) != 0)) ++n;  // to nearest, ties to even
  // The whole part, the point and six decimals.
  const auto whole = static_cast<std::uint32_t>(n / 1000000);
  const auto fraction = static_cast<std::uint32_t>(n % 1000000);
  dec(static_cast<std::int32_t>(whole));
  char digits[11];  // the point and "%06u" of the fraction, below 10^6
  digits[0] = '.';
  detail::decimal_text(digits + 1, fraction, 6, '0');
  chars(digits, 7);
}

void Writer::drain() {
  const auto n = static_cast<std::size_t>(pos_ - buf_);
  pos_ = buf_;
  if (n != 0 && !sink_.write(reinterpret_cast<const char*>(buf_), n)) throw WriteFailed{};
}

void Writer::flush() {
  TROVINK_IF_CHECKS(TROVINK_ASSERT(!cursor_live_);)
  drain();
}

}  // namespace trovink
