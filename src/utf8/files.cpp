#include "utf8/files.h"

#include <cerrno>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "io/files.h"

namespace trovink::utf8 {

// Gives argc() when no argument equals the name, which both callers test for; of equal arguments,
// the first.
int StdioFiles::argument_of(const std::string& name) const {
  int argument = 1;
  while (argument < command_line_.argc() && command_line_.argv()[argument] != name) ++argument;
  return argument;
}

std::string StdioFiles::listed_name(const std::string& name) const {
  const int argument = argument_of(name);
  return argument < command_line_.argc() ? command_line_.listed(argument) : name;
}

bool StdioFiles::rereadable(const std::string& name) const {
  const int argument = argument_of(name);
  return name != "-" && argument < command_line_.argc() && command_line_.regular(argument);
}

std::unique_ptr<Source> StdioFiles::open(const std::string& name, std::string& reason) {
  if (name == "-") return io::standard_input();
  const int argument = argument_of(name);
  errno = 0;
  return io::opened(argument < command_line_.argc() ? command_line_.open(argument) : platform::open_utf8(name), reason);
}

#ifdef _WIN32
StdioOutput::StdioOutput(std::FILE* f) : file_(f), console_(platform::Console::of(f)) {}

bool StdioOutput::terminal() const { return console_ != nullptr; }
#else
StdioOutput::StdioOutput(std::FILE* f) : file_(f), f_(f) {}

bool StdioOutput::terminal() const { return isatty(fileno(f_)) != 0; }
#endif

bool StdioOutput::write(const char* data, std::size_t size) {
#ifdef _WIN32
  if (console_ != nullptr) {
    if (console_->write(data, size)) return true;
    error_ = "can't write to the console";
    return false;
  }
#endif
  return file_.write(data, size);
}

// Only a failed console write sets error_.
std::string StdioOutput::error() const { return error_.empty() ? file_.error() : error_; }

}  // namespace trovink::utf8
