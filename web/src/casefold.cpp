/*
 * Folds UTF-8 text in one forward pass: a character is decoded, looked up by binary search in the
 * sorted table and encoded again, while ASCII is folded by arithmetic alone. When no origin array
 * is wanted, WebAssembly SIMD builds take runs of ASCII sixteen bytes at a time and leave the rest
 * to the scalar path, which gives the same bytes.
 */
#include "casefold.h"

#include <algorithm>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace trovink::web {

char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  const CaseFold* end = kCaseFolds + kCaseFoldCount;
  const CaseFold* f = std::lower_bound(kCaseFolds, end, c, [](const CaseFold& x, char32_t v) { return x.from < v; });
  // A code point without an entry lands on the next larger one or on the end, so both are checked
  // before `to` is used.
  return f != end && f->from == c ? f->to : c;
}

namespace {

// The code point at `p` and its length in bytes; length 0 when the bytes
// start no valid UTF-8 character.
std::size_t decode(const unsigned char* p, const unsigned char* end, char32_t& c) {
  const unsigned b = p[0];
  std::size_t n;
  // 0x80 to 0xbf only continue a character, and 0xc0 and 0xc1 could only start an overlong ASCII
  // form; a two-byte result is thus at least 0x80 and needs no range check below.
  if (b < 0xc2) return 0;
  if (b < 0xe0) {
    n = 2;
    c = b & 0x1f;
  } else if (b < 0xf0) {
    n = 3;
    c = b & 0x0f;
  } else if (b < 0xf5) {
    n = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF have well-formed bytes: e0 80 80 gets here
  // with c = 0, below 0x800.
  if ((n == 3 && (c < 0x800 || (c >= 0xd800 && c < 0xe000))) || (n == 4 && (c < 0x10000 || c > 0x10ffff))) return 0;
  return n;
}

char* encode(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xc0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xe0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    *out++ = static_cast<char>(0x80 | (c & 0x3f));
  } else {
    *out++ = static_cast<char>(0xf0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    *out++ = static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

}  // namespace

char* fold_utf8(const char* begin, const char* end, char* out, std::uint32_t* origin) {
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  char* const start = out;
  while (p < e) {
#ifdef __wasm_simd128__
    // Sixteen ASCII bytes at a time: A to Z take their 0x20 bit.
    if (!origin) {
      const v128_t upper_a = wasm_i8x16_splat('A');
      const v128_t letters = wasm_i8x16_splat(26);
      const v128_t bit = wasm_i8x16_splat(0x20);
      while (e - p >= 16) {
        const v128_t v = wasm_v128_load(p);
        if (wasm_i8x16_bitmask(v) != 0) break;
        // The subtraction wraps, so one unsigned compare tests both bounds: 'Z' gives 25 and
        // passes, '[' gives 26 and '@' 255, and both fail.
        const v128_t is_upper = wasm_u8x16_lt(wasm_i8x16_sub(v, upper_a), letters);
        wasm_v128_store(out, wasm_v128_or(v, wasm_v128_and(is_upper, bit)));
        p += 16;
        out += 16;
      }
      // The block loop may have used up the text, and *p would then read past its end.
      if (p == e) break;
    }
#endif
    const unsigned b = *p;
    if (b < 0x80) {
      if (origin) origin[out - start] = static_cast<std::uint32_t>(p - reinterpret_cast<const unsigned char*>(begin));
      *out++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
      ++p;
      continue;
    }
    char32_t c;
    std::size_t n = decode(p, e, c);
    char* const from = out;
    if (n == 0) {
      n = 1;
      *out++ = static_cast<char>(b);
    } else {
      out = encode(fold(c), out);
    }
    if (origin)
      for (char* q = from; q < out; ++q)
        origin[q - start] = static_cast<std::uint32_t>(p - reinterpret_cast<const unsigned char*>(begin));
    p += n;
  }
  // This takes one entry more than the bytes written; empty text still sets origin[0] to 0.
  if (origin) origin[out - start] = static_cast<std::uint32_t>(end - begin);
  return out;
}

}  // namespace trovink::web
