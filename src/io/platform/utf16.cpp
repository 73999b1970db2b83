/*
 * Decodes UTF-8 as a state machine: a lead byte sets how many bytes must follow and the range of
 * the next, and each of those adds six bits to code_. The state outlasts a put call, so a
 * character left incomplete is reported only by finish.
 */
#include "io/platform/utf16.h"

namespace trovink::platform {

namespace {

void append(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600 here, which gives D83D and DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

void Utf8ToUtf16::put(std::string_view bytes, std::u16string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed_ == 0) {
      ++i;
      if (b < 0x80) {
        out.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
        code_ = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower_ = 0xA0;  // no overlong form
        if (b == 0xED) upper_ = 0x9F;  // no surrogate
        needed_ = 2;
        code_ = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower_ = 0x90;  // no overlong form
        if (b == 0xF4) upper_ = 0x8F;  // nothing beyond U+10FFFF
        needed_ = 3;
        code_ = b & 0x07;
      } else {
        out.push_back(kReplacement);
      }
      continue;
    }
    if (b < lower_ || b > upper_) {
      // The character breaks off before this byte, which starts afresh.
      *this = Utf8ToUtf16{};
      out.push_back(kReplacement);
      // i has not moved and needed_ is 0 again, so this byte is now read as a lead: E2 41 gives
      // U+FFFD, then A.
      continue;
    }
    ++i;
    // A narrowed range binds only the second byte of a character.
    lower_ = 0x80;
    upper_ = 0xBF;
    code_ = code_ << 6 | (b & 0x3F);
    if (--needed_ == 0) {
      append(code_, out);
      code_ = 0;
    }
  }
}

void Utf8ToUtf16::finish(std::u16string& out) {
  if (needed_ != 0) out.push_back(kReplacement);
  *this = Utf8ToUtf16{};
}

}  // namespace trovink::platform
