#include "system.h"

#include <cerrno>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "io/files.h"
#include "io/platform/output.h"

namespace trovink::rebuild {

platform::SystemName StdioSystem::system_name(const std::string& name, bool from_last) const {
  if (command_line_ != nullptr) {
    const int n = command_line_->argc();
    for (int k = 1; k < n; ++k) {
      const int i = from_last ? n - k : k;
      if (command_line_->argv()[i] == name) return command_line_->system_name(i);
    }
  }
  return platform::system_name_of_utf8(name);
}

std::unique_ptr<Source> StdioSystem::open(const std::string& name, std::string& reason) {
  if (name == "-") return io::standard_input();
  const platform::SystemName system = system_name(name, false);
  errno = 0;
#ifdef _WIN32
  return io::opened(_wfopen(system.c_str(), L"rb"), reason);
#else
  return io::opened(std::fopen(system.c_str(), "rb"), reason);
#endif
}

std::unique_ptr<OutputFile> StdioSystem::create(const std::string& name, std::string& reason) {
  if (name == "-") return io::standard_output();
  return platform::create_output(system_name(name, true), name, reason);
}

bool StdioSystem::stdout_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

// A short count from fwrite gives false; a `size` of 0 gives true, as fwrite then returns 0.
bool StderrSink::write(const char* data, std::size_t size) { return std::fwrite(data, 1, size, stderr) == size; }

}  // namespace trovink::rebuild
