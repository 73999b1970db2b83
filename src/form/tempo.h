// The words that follow a tempo's three bytes in the listing, " (%ld)
// MM=%f": the microseconds per quarter note and the quarter notes per minute
// that they give, as the lister prints them and the rebuild reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trovink::form {

// "%u" of u at s; returns the number of characters (at most 10).
constexpr std::size_t unsigned_text(char* s, std::uint32_t u) {
  char digits[10] = {};
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (std::size_t k = 0; k < n; ++k) s[k] = digits[n - 1 - k];
  return n;
}

// "%f" of x from 1 up to 2^31, at s: its exact binary value rounded to six
// decimals, to nearest with ties to even, as printf gives it in the C
// locale.  Made here, so that the listing does not depend on the locale of
// the program that holds it (and needs no floating-point to_chars, which
// not every C++ library has).  Returns the number of characters (at most
// 17).
inline std::size_t fixed6_text(char* s, double x) {
  // x = m * 2^(e - 1075) exactly, m from 2^52 to 2^53 - 1, e its biased
  // exponent (from the bits, with no call into the maths library).
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);  // the bits of the double (std::bit_cast is not in every library)
  const auto e = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  // x * 10^6 = m * 5^6 / 2^r, r = 1075 - e - 6, from 16 to 46.  The product
  // m * 5^6 has up to 67 bits: it is made in two 64-bit halves.
  const int r = 1069 - e;
  const std::uint64_t high_part = (m >> 32) * 15625;        // below 2^35
  const std::uint64_t low_part = (m & 0xFFFFFFFF) * 15625;  // below 2^46
  const std::uint64_t lo = (high_part << 32) + low_part;
  const std::uint64_t hi = (high_part >> 32) + (lo < low_part ? 1 : 0);
  std::uint64_t n = hi << (64 - r) | lo >> r;  // x * 10^6, truncated
  const std::uint64_t rest = lo & ((std::uint64_t{1} << r) - 1);
  const std::uint64_t half = std::uint64_t{1} << (r - 1);
  if (rest > half || (rest == half && (n & 1) != 0)) ++n;  // to nearest, ties to even
  // The whole part, the point and six decimals ("%06u" of the fraction).
  std::size_t k = unsigned_text(s, static_cast<std::uint32_t>(n / 1000000));
  s[k++] = '.';
  auto fraction = static_cast<std::uint32_t>(n % 1000000);
  for (std::size_t d = 6; d-- > 0;) {
    s[k + d] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return k + 6;
}

// The most characters tempo_text writes.
inline constexpr std::size_t kTempoTextSize = 40;

// " (%ld) MM=%f" of a tempo of 0 to ffffff microseconds per quarter note,
// at s (kTempoTextSize characters at most): the quarter notes per minute,
// 60000000 / tempo, are "inf" for a tempo of 0, whose quotient has no finite
// value.  Returns the number of characters.
inline std::size_t tempo_text(char* s, std::uint32_t tempo) {
  std::size_t k = 0;
  s[k++] = ' ';
  s[k++] = '(';
  k += unsigned_text(s + k, tempo);
  std::memcpy(s + k, ") MM=", 5);
  k += 5;
  if (tempo == 0) {
    std::memcpy(s + k, "inf", 3);
    return k + 3;
  }
  return k + fixed6_text(s + k, 60000000.0 / static_cast<double>(tempo));
}

}  // namespace trovink::form
