// The entry point of trovink-midi: a listing in, the MIDI file out.
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "system.h"

int main(int argc, char** argv) {
  // The listing and the file are bytes: no CR LF translation on either.
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::setvbuf(stdin, nullptr, _IONBF, 0);  // the rebuild has buffers of its own
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  trovink::rebuild::StdioSystem system;
  trovink::rebuild::StderrSink err;
  return trovink::rebuild::run(argc, argv, system, err);
}
