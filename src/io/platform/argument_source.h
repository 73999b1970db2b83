// trovink's input: the file that an argument of the command line names.
#pragma once

#include <cstdio>
#include <memory>

#include "io/platform/command_line.h"
#include "trovink.h"

namespace trovink::platform {

// The file that argument `i` names, opened by the name the system gave (on
// Windows its UTF-16 name, not the text shown); nullptr when it can't be
// opened.
inline std::unique_ptr<Source> open_argument(const CommandLine& command_line, int i) {
  std::FILE* f = command_line.open(i);
  if (f == nullptr) return nullptr;
  std::setvbuf(f, nullptr, _IONBF, 0);  // the listing reads through a buffer of its own
  return std::make_unique<FileSource>(f);
}

}  // namespace trovink::platform
