// trovink-utf8's inputs and outputs: the files of its command line (through
// io/files.h) and, on Windows, the console.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "utf8/filter.h"
#include "io/platform/command_line.h"
#include "io/platform/console.h"

namespace trovink::utf8 {

// Files opened in binary mode; "-" is stdin.  A name of the command line
// opens by the name the system gave (on Windows, its UTF-16 name), any
// other as a name in UTF-8.
class StdioFiles final : public Files {
 public:
  explicit StdioFiles(const platform::CommandLine& command_line) : command_line_(command_line) {}
  std::unique_ptr<Source> open(const std::string& name, std::string& reason) override;
  std::string listed_name(const std::string& name) const override;
  bool rereadable(const std::string& name) const override;

 private:
  int argument_of(const std::string& name) const;
  const platform::CommandLine& command_line_;
};

// A stream written through a FileSink (stdout or stderr, unbuffered: the
// filter has a buffer of its own), or, where it is a Windows console, written to
// the console as characters.
class StdioOutput final : public Sink {
 public:
  explicit StdioOutput(std::FILE* f);
  bool write(const char* data, std::size_t size) override;
  std::string error() const override;
  // Whether it is a terminal or a Windows console.
  bool terminal() const;

 private:
  FileSink file_;
#ifndef _WIN32
  std::FILE* f_;
#endif
  std::string error_;  // the console's
#ifdef _WIN32
  std::unique_ptr<platform::Console> console_;
#endif
};

}  // namespace trovink::utf8
