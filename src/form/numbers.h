// The listing's number forms, read back: plain inline functions over the
// bytes [p, p + n) of a line, for the listing reader (listing/) and the
// rebuild (rebuild/) alike.  trovink writes its numbers with printf's forms:
// "%d" and "%3d" (decimals, right-aligned with spaces), "%9ld " (the time
// column that begins an event's line), "%x", "%2x" and "%2lx" (lowercase
// hexadecimal, a space padding one digit), mostly after an "x" ("t=x%2x",
// " k=x%2x").  Each reader decides what it takes beyond trovink's own form
// (the rebuild takes a person's edits: tabs, uppercase digits, wider
// numbers); these tell what stands at p.  Every line of a listing goes
// through them, so each has its fast path here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trovink::form {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A hexadecimal digit of either case (trovink writes lowercase; a person
// may write uppercase), and its value.
constexpr bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Which digits a hexadecimal field takes: trovink's own (lowercase), or
// either case.
enum class HexCase : bool { lower, either };

// The value of each byte as a hexadecimal digit, -1 for none.
template <HexCase kCase>
inline constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = -1;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
  if (kCase == HexCase::either)
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
  return t;
}();

// A hexadecimal digit's value, or -1.
template <HexCase kCase = HexCase::lower>
constexpr int hex_digit(unsigned char c) {
  return kHexValues<kCase>[c];
}

// "%2x" of a byte at q[0] and q[1] (a space pads one digit): its value, or
// -1.
template <HexCase kCase = HexCase::lower>
[[gnu::always_inline]] inline int hex2(const unsigned char* q) {
  const int high = q[0] == ' ' ? 0 : kHexValues<kCase>[q[0]];
  const int low = kHexValues<kCase>[q[1]];
  return (high | low) < 0 ? -1 : high << 4 | low;
}

// "x%2x" at q[0] to q[2]: the byte after an "x", or -1.
template <HexCase kCase = HexCase::lower>
[[gnu::always_inline]] inline int x_hex2(const unsigned char* q) {
  return q[0] == 'x' ? hex2<kCase>(q + 1) : -1;
}

// The spaces at p (at most n): the padding of a right-aligned number, the
// first eight of them at once.
[[gnu::always_inline]] inline std::size_t spaces(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  if (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    w ^= 0x2020202020202020ull;
    if (w == 0) {
      i = 8;
    } else if constexpr (std::endian::native == std::endian::little) {
      i = static_cast<std::size_t>(std::countr_zero(w)) / 8;
    }
  }
  while (i < n && p[i] == ' ') ++i;
  return i;
}

// At most `most` decimal digits from p[i] on (at most 19): their value,
// with i moved past them; returns their number (0 for none).  What follows
// them is the caller's to look at.
[[gnu::always_inline]] inline std::size_t digits(const unsigned char* p, std::size_t n, std::size_t& i,
                                                 std::int64_t& value, std::size_t most) {
  const std::size_t first = i;
  std::size_t k = i;
  std::uint64_t v = 0;  // 19 digits may pass the signed range: they wrap
  while (k < n && k - first < most && is_digit(p[k])) v = v * 10 + static_cast<unsigned>(p[k++] - '0');
  value = static_cast<std::int64_t>(v);
  i = k;
  return k - first;
}

// "%d" at p[i]: an optional minus and 1 to `most` digits, with no digit
// after them.  Its value, with i moved past it; false (nothing changed)
// for anything else.
[[gnu::always_inline]] inline bool decimal(const unsigned char* p, std::size_t n, std::size_t& i, std::int64_t& value,
                                           std::size_t most = 18) {
  std::size_t k = i;
  const bool minus = k < n && p[k] == '-';
  if (minus) ++k;
  std::int64_t v;
  if (digits(p, n, k, v, most) == 0 || (k < n && is_digit(p[k]))) return false;
  value = minus ? -v : v;
  i = k;
  return true;
}

// At most `most` hexadecimal digits from p[i] on (at most 8): their value,
// with i moved past them; returns their number (0 for none).  What follows
// them is the caller's to look at.
template <HexCase kCase = HexCase::lower>
[[gnu::always_inline]] inline std::size_t hex_digits(const unsigned char* p, std::size_t n, std::size_t& i,
                                                     std::uint32_t& value, std::size_t most = 8) {
  const std::size_t first = i;
  std::size_t k = i;
  std::uint32_t v = 0;
  int d;
  while (k < n && k - first < most && (d = hex_digit<kCase>(p[k])) >= 0) {
    v = v << 4 | static_cast<std::uint32_t>(d);
    ++k;
  }
  value = v;
  i = k;
  return k - first;
}

// A field of "%2x" or "%2lx" at p[i], trovink's own digits: one digit after
// a space, or two to eight digits (a ninth is not looked at).  Its value,
// with i moved past it; false (nothing changed) for anything else.
inline bool hex_field(const unsigned char* p, std::size_t n, std::size_t& i, std::uint32_t& value) {
  if (i >= n) return false;
  if (p[i] == ' ') {
    if (i + 1 >= n || hex_digit(p[i + 1]) < 0) return false;
    value = static_cast<std::uint32_t>(hex_digit(p[i + 1]));
    i += 2;
    return true;
  }
  std::size_t k = i;
  std::uint32_t v;
  if (hex_digits(p, n, k, v) < 2) return false;
  value = v;
  i = k;
  return true;
}

// The time column "%9ld " that begins an event's line, at p[0]: the end of
// its number (where the space after it stands), with `number_begin` set to
// where the number begins and `value` to it; 0 when the line does not begin
// so.  A number of nine characters or more stands unpadded.
inline std::size_t time_column(const unsigned char* p, std::size_t n, std::size_t& number_begin,
                               std::int64_t& value) {
  const std::size_t i = spaces(p, n);
  number_begin = i;
  std::size_t k = i;
  const bool minus = k < n && p[k] == '-';
  if (minus) ++k;
  std::int64_t v;
  if (digits(p, n, k, v, 19) == 0) return 0;
  // Padded to nine, or wider with no padding.
  if (k < 9 || (k > 9 && i != 0)) return 0;
  if (k >= n || p[k] != ' ') return 0;
  value = minus ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)) : v;
  return k;
}

}  // namespace trovink::form
