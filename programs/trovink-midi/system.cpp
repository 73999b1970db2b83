/*
 * Connects the rebuild to its process: files go through the io functions, the terminal test asks
 * the platform about standard output.
 */
#include "system.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "io/files.h"

namespace trovink::rebuild {

std::unique_ptr<Source> StdioSystem::open(const std::string& name, std::string& reason) {
  return io::open_input(name, reason);
}

std::unique_ptr<OutputFile> StdioSystem::create(const std::string& name, std::string& reason) {
  return io::create_output(name, reason);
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
