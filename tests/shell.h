// Running a command through the shell in a test (POSIX only): its exit code
// and what it wrote on its standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace trovink::test {

struct Exited {
  int code = -1;  // -1 when it did not exit of itself
  std::string out;
};

inline Exited shell(const std::string& command) {
  Exited p;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return p;
  char buf[1 << 14];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) != 0;) p.out.append(buf, n);
  const int status = pclose(pipe);
  p.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return p;
}

}  // namespace trovink::test
