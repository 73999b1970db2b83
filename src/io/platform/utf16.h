// UTF-8 to UTF-16 a piece at a time, for a Windows console: the bytes of a
// character that a piece cuts short are kept and finished by the next one.
// A byte that is no part of a character, or each maximal part of one that
// breaks off, becomes U+FFFD, as the WHATWG decoder has it.
#pragma once

#include <string>
#include <string_view>

namespace trovink::platform {

class Utf8ToUtf16 {
 public:
  // Appends the UTF-16 of the characters that `bytes` ends (or holds whole)
  // to `out`.
  void put(std::string_view bytes, std::u16string& out);
  // The end of the text: a character cut short becomes U+FFFD.
  void finish(std::u16string& out);
  // True while a character cut short waits for its next bytes.
  bool pending() const { return needed_ != 0; }

 private:
  char32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  unsigned char lower_ = 0x80, upper_ = 0xBF;  // the next one's range
};

}  // namespace trovink::platform
