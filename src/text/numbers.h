// The one place where the listing's numbers become text: "%d", "%3d",
// "%9ld", "%x", "%2x" at a position of the writer's buffer, with the tables
// and the loop-free paths that pay on the benchmark (each says which).  The
// Writer (text/writer.h) and its Cursor write every number through these;
// the time column (text/time_column.h) keeps its running total as text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "io/checks.h"
#include "text/bytes.h"

namespace trovink::detail {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// " %2x" of every byte value, "  0" to "  f", then " 10" to " ff", as three
// bytes of an integer; shifted right by 8, "%2x".
struct Hex2Table {
  std::uint32_t piece[256];
};
consteval Hex2Table make_hex2() {
  Hex2Table t{};
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned high = v < 16 ? ' ' : static_cast<unsigned char>(kHexDigits[v >> 4]);
    const unsigned low = static_cast<unsigned char>(kHexDigits[v & 15]);
    t.piece[v] = ' ' | high << 8 | low << 16;
  }
  return t;
}
inline constexpr Hex2Table kHex2 = make_hex2();

// "%*u" of u, right-aligned in `width` columns and padded with `pad` (a
// space, or '0' for "%0*u"), at s; returns the number of characters.  Every
// decimal text of the listing is made here or by the fast paths below: the
// tables made at compile time (these below, the time column's and the
// channel messages' fields) and the few texts made digit by digit at run
// time (a total time's leading columns; a tempo's decimals are
// form/tempo.h's).
constexpr int decimal_text(char* s, std::uint32_t u, int width = 0, char pad = ' ') {
  char digits[10] = {};
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  int k = 0;
  for (; k + n < width; ++k) s[k] = pad;
  while (n > 0) s[k++] = digits[--n];
  return k;
}

// The first N characters at s as an integer, the first lowest.
template <std::size_t N>
constexpr std::uint64_t text_bits(const char* s) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < N; ++i) v |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return v;
}

// "00" to "99": two decimal digits at a time.
struct DecPairs {
  std::uint16_t pair[100];
};
consteval DecPairs make_dec_pairs() {
  DecPairs t{};
  for (unsigned i = 0; i < 100; ++i) {
    char s[2] = {};
    decimal_text(s, i, 2, '0');
    t.pair[i] = static_cast<std::uint16_t>(text_bits<2>(s));
  }
  return t;
}
inline constexpr DecPairs kDecPairs = make_dec_pairs();

// "%3d" of 0 to 999, space-padded, in the three low bytes, and the number of
// its digits in the fourth: one load gives "%d" of a small number.
struct Dec3Table {
  std::uint32_t field[1000];
};
consteval Dec3Table make_dec3() {
  Dec3Table t{};
  for (unsigned i = 0; i < 1000; ++i) {
    char s[3] = {}, unpadded[3] = {};
    decimal_text(s, i, 3);
    const auto digits = static_cast<unsigned>(decimal_text(unpadded, i));
    t.field[i] = static_cast<std::uint32_t>(text_bits<3>(s)) | digits << 24;
  }
  return t;
}
inline constexpr Dec3Table kDec3 = make_dec3();

// The padding of a field: widths up to 16 take one block of spaces.
inline constexpr int kPadBlock = 16;
inline constexpr char kSpaces[kPadBlock + 1] = "                ";

inline constexpr std::uint32_t kPow10[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of u, 1 to 10, without a loop: the bit width gives the
// count or one less, and one comparison with a power of ten settles it.
inline int decimal_digits(std::uint32_t u) {
  const std::uint32_t v = u | 1u;                  // 0 has one digit, as 1 has
  const int t = (std::bit_width(v) * 1233) >> 12;  // about log10(2) * bits
  return t + (v >= kPow10[t] ? 1 : 0);
}

// Hexadecimal digits of v, 1 to 8.
inline int hex_digits(std::uint32_t v) { return (std::bit_width(v | 1u) + 3) >> 2; }

// The decimal digits of u < 10^8, right-aligned in eight characters with
// spaces in place of leading zeros, the most significant character in the
// lowest byte; `digits` is set to the number of digits (1 to 8).  No loop
// and no branch: four 16-bit lanes of two digits, then eight of one, by
// multiplications (so the count of digits costs no mispredicted branch).
inline std::uint64_t decimal8(std::uint32_t u, int& digits) {
  // Two lanes of 32 bits: the first four digits, then the last four.
  std::uint64_t v = u / 10000 | std::uint64_t{u % 10000} << 32;
  // Each lane n becomes n / 100 in its low 16 bits and n % 100 above them.
  const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007Full;
  v = (v << 16) - hundreds * (100 * 0x10000 - 1);
  // Each 16-bit lane m becomes m / 10 in its low byte and m % 10 above.
  const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000Full;
  v = (v << 8) - tens * (10 * 0x100 - 1);
  // One digit per byte now.  Leading zero bytes become spaces; the last
  // byte always counts as a digit, so 0 prints as 0.
  const int zeros = std::countr_zero(v | std::uint64_t{1} << 56) >> 3;
  digits = 8 - zeros;
  const std::uint64_t leading = (std::uint64_t{1} << (8 * zeros)) - 1;
  return v + 0x3030303030303030ull - (0x1010101010101010ull & leading);
}

// Writes the decimal digits of u so that they end just before `e`.
inline void put_decimal(Out* e, std::uint32_t u) {
  while (u >= 100) {
    e -= 2;
    store<2>(e, kDecPairs.pair[u % 100]);
    u /= 100;
  }
  if (u >= 10) {
    store<2>(e - 2, kDecPairs.pair[u]);
  } else {
    e[-1] = static_cast<Out>('0' + u);
  }
}

// "%d", "%3d", "%9ld": signed decimal, right-aligned in `width` columns
// (at most 16) with spaces; longer numbers take more.  The paths, each of
// which pays on the benchmark: "%d" below 1000 (bends, pressures, lengths)
// from a table; eight digits or fewer (the other bends, the tempo, long
// deltas in the time column) made without a loop; anything else digit pair
// by digit pair.
inline Out* put_dec(Out* const p, std::int32_t v, int width) {
  TROVINK_ASSERT(width >= 0 && width <= kPadBlock);
  const bool minus = v < 0;
  const std::uint32_t u = minus ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  if (width == 0) {  // "%d": the sign, if any, and the digits
    *p = '-';
    Out* const q = p + (minus ? 1 : 0);
    if (u < 1000) {
      const std::uint32_t e = kDec3.field[u];
      const int digits = static_cast<int>(e >> 24);
      store<4>(q, (e & 0xFFFFFF) >> (8 * (3 - digits)));
      return q + digits;
    }
    if (u < 100000000) {
      int digits;
      const std::uint64_t d = decimal8(u, digits);
      store<8>(q, d >> (8 * (8 - digits)));
      return q + digits;
    }
  } else if (!minus) {  // "%3d", "%9ld": right-aligned
    if (u < 100000000 && (width >= 8 || u < kPow10[width])) {
      int digits;
      const std::uint64_t d = decimal8(u, digits);
      if (width >= 8) {
        put(p, kSpaces, kPadBlock);
        store<8>(p + width - 8, d);
      } else {
        store<8>(p, d >> (8 * (8 - width)));
      }
      return p + width;
    }
  }
  const int n = decimal_digits(u) + (minus ? 1 : 0);
  int size = n;
  if (width > n) {
    put(p, kSpaces, kPadBlock);
    size = width;
  }
  Out* const e = p + size;
  put_decimal(e, u);
  if (minus) e[-n] = '-';
  return e;
}
// "%x", "%2x", "%2lx": lowercase hexadecimal, space-padded to `width`
// (at most 16).  "%2x" of a byte, the meta events' type and length and
// the system messages' data, from a table; anything else digit by digit.
inline Out* put_hex(Out* const p, std::uint32_t v, int width) {
  TROVINK_ASSERT(width >= 0 && width <= kPadBlock);
  if (v < 256 && width == 2) [[likely]] {  // "%2x" of a byte, the commonest case
    store<2>(p, kHex2.piece[v] >> 8);
    return p + 2;
  }
  const int n = hex_digits(v);
  int size = n;
  if (width > n) {
    put(p, kSpaces, kPadBlock);
    size = width;
  }
  Out* const end = p + size;
  Out* e = end;
  do {
    *--e = static_cast<Out>(kHexDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return end;
}

}  // namespace trovink::detail
