// A Windows console as standard output or standard error: the UTF-8 that a
// program writes reaches it as characters, through WriteConsoleW, whatever
// the console's code page.  (Bytes written to a console are read in its
// code page, the OEM one: 437 or 932, not UTF-8.)
#pragma once
#ifdef _WIN32

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "io/platform/utf16.h"

namespace trovink::platform {

class Console {
 public:
  // The console that `f` writes to; nullptr when it writes to anything else
  // (a file, a pipe, NUL), which then takes the bytes as they are.
  static std::unique_ptr<Console> of(std::FILE* f);
  explicit Console(void* handle) : handle_(handle) {}
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes the characters of `data`, UTF-8; a character cut short at its
  // end is written with the next call.  False when the console takes them
  // not.
  bool write(const char* data, std::size_t size);

 private:
  bool flush_units();

  void* handle_;
  Utf8ToUtf16 decoder_;
  std::u16string units_;
};

}  // namespace trovink::platform

#endif
