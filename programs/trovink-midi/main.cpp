// The entry point of trovink-midi: a listing in, the MIDI file out.
#include <cstdio>

#include "io/platform/command_line.h"
#include "system.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  // The names as trovink's messages show them, each opened by the name the
  // system gave (on Windows its UTF-16 one).
  const trovink::platform::CommandLine command_line(argc, argv, trovink::platform::Shown::ansi);
  // The listing and the file are bytes: no CR LF translation on either;
  // the messages are text (CR LF on Windows).
  trovink::platform::binary_streams(false);
  std::setvbuf(stdin, nullptr, _IONBF, 0);  // the rebuild has buffers of its own
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  trovink::rebuild::StdioSystem system(&command_line);
  trovink::rebuild::StderrSink err;
  return trovink::rebuild::run(command_line.argc(), command_line.argv(), system, err);
}
