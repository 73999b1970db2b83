// The entry point of trovink and trovink16: the listing on standard output.
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/argument_opener.h"
#include "trovink.h"
#include "widths.h"

namespace {

class FileSink final : public trovink::Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  bool write(const char* data, std::size_t size) override {
    return std::fwrite(data, 1, size, f_) == size && std::fflush(f_) == 0;
  }

 private:
  std::FILE* f_;
};

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  const trovink::platform::CommandLine command_line(argc, argv, trovink::platform::Shown::ansi);
  // The listing is bytes with its own CR LF line ends: no translation, and
  // the writer's buffer is the only one.
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FileSink out(stdout);
  FileSink err(stderr);
  trovink::platform::ArgumentOpener files(command_line);
  return trovink::TROVINK_NS::run(command_line.argc(), command_line.argv(), files, out, err);
}
