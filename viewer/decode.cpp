#include "decode.h"

#include <cstdint>

#include "cp932_table.h"

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;

// The UTF-8 of a code point of the Basic Multilingual Plane, 0x80 or above.
char* put_bmp(char* out, std::uint32_t u) {
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | u >> 6);
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return out + 2;
  }
  out[0] = static_cast<char>(0xE0 | u >> 12);
  out[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return out + 3;
}

// The line as CP932, or nullptr when it is not CP932 (what was written at
// `out` is then of no use).
char* cp932(const Byte* p, const Byte* end, char* out) {
  while (p != end) {
    const Byte c = *p++;
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xDF) {  // half-width katakana
      out = put_bmp(out, 0xFF61 + (c - 0xA1));
    } else {
      const int row = table::lead_row(c);
      if (row < 0 || p == end) return nullptr;
      const Byte t = *p++;
      if (t < 0x40 || t > 0xFC) return nullptr;
      const std::uint32_t u = table::kCp932Double[row][t - 0x40];
      if (u == 0) return nullptr;
      out = put_bmp(out, u);
    }
  }
  return out;
}

bool continuation(Byte c) { return (c & 0xC0) == 0x80; }

// Whether the line is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(const Byte* p, const Byte* end) {
  while (p != end) {
    const Byte c = *p++;
    if (c < 0x80) continue;
    std::size_t more;
    Byte low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // overlong below U+0800
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;   // overlong below U+10000
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < more) return false;
    if (p[0] < low || p[0] > high) return false;
    for (std::size_t k = 1; k < more; ++k)
      if (!continuation(p[k])) return false;
    p += more;
  }
  return true;
}

char* windows1252(const Byte* p, const Byte* end, char* out) {
  for (; p != end; ++p) {
    const Byte c = *p;
    if (c < 0x80)
      *out++ = static_cast<char>(c);
    else
      out = put_bmp(out, c < 0xA0 ? table::kCp1252High[c - 0x80] : c);
  }
  return out;
}

char* copy(const Byte* p, const Byte* end, char* out) {
  while (p != end) *out++ = static_cast<char>(*p++);
  return out;
}

}  // namespace

char* decode_line(const Byte* begin, const Byte* end, char* out, Rule* rule) {
  Rule taken;
  char* done;
  const Byte* p = begin;
  while (p != end && *p < 0x80) ++p;
  if (p == end) {
    taken = Rule::ascii;
    done = copy(begin, end, out);
  } else if ((done = cp932(begin, end, out)) != nullptr) {
    taken = Rule::cp932;
  } else if (is_utf8(p, end)) {
    taken = Rule::utf8;
    done = copy(begin, end, out);
  } else {
    taken = Rule::windows1252;
    done = windows1252(begin, end, out);
  }
  if (rule != nullptr) *rule = taken;
  return done;
}

std::string decode_line(std::string_view line, Rule* rule) {
  std::string out(kMaxGrowth * line.size(), '\0');
  const auto* b = reinterpret_cast<const Byte*>(line.data());
  char* e = decode_line(b, b + line.size(), out.data(), rule);
  out.resize(static_cast<std::size_t>(e - out.data()));
  return out;
}

}  // namespace trovink::utf8
