// The entry point of trovink-utf8: listings from files or standard input,
// UTF-8 text on standard output.
#include <cstdio>
#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "utf8/files.h"
#include "utf8/filter.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  const trovink::platform::CommandLine command_line(argc, argv, trovink::platform::Shown::utf8);
  // Bytes in and out as they are, with no CR LF translation.
  trovink::platform::binary_streams();
#ifdef F_SETPIPE_SZ
  // Reading from trovink through a pipe: a pipe of 1 MiB in place of the
  // usual 64 KiB lets both programs run with far fewer switches between
  // them.  Nothing changes where standard input is not a pipe, or where the
  // system allows less.
  fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
  // The filter has buffers of its own.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  trovink::utf8::StdioFiles files(command_line);
  trovink::utf8::StdioOutput out(stdout);
  trovink::utf8::StdioOutput err(stderr);
  trovink::utf8::Context context;
  context.terminal = out.terminal();
  return trovink::utf8::run(command_line.argc(), command_line.argv(), files, out, err, context);
}
