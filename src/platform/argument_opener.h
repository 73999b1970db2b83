// trovink's input: the file that the command line's last argument names.
#pragma once

#include <cstdio>
#include <memory>

#include "command_line.h"
#include "input.h"

namespace trovink::platform {

// The file that the command line's last argument names, opened by the name
// the system gave (on Windows its UTF-16 name, not the text shown).
class ArgumentOpener final : public Opener {
 public:
  explicit ArgumentOpener(const CommandLine& command_line) : command_line_(command_line) {}
  std::unique_ptr<Source> open(const char* name) override {
    for (int i = 0; i < command_line_.argc(); ++i) {
      if (command_line_.argv()[i] != name) continue;
      std::FILE* f = command_line_.open(i);
      if (f == nullptr) return nullptr;
      std::setvbuf(f, nullptr, _IONBF, 0);  // Input has a buffer of its own
      return std::make_unique<FileSource>(f);
    }
    return FileSource::open(name);
  }

 private:
  const CommandLine& command_line_;
};

}  // namespace trovink::platform
