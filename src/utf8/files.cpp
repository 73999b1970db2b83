#include "utf8/files.h"

#include <cerrno>
#include <cstring>

namespace trovink::utf8 {

namespace {

std::string reason_of(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }

class StdioSource final : public Source {
 public:
  StdioSource(std::FILE* f, bool owned) : f_(f), owned_(owned) {}
  ~StdioSource() override {
    if (owned_) std::fclose(f_);  // read only: nothing is lost if this fails
  }
  StdioSource(const StdioSource&) = delete;
  StdioSource& operator=(const StdioSource&) = delete;

  std::size_t read(unsigned char* dst, std::size_t size) override {
    if (!error_.empty()) return 0;
    errno = 0;
    const std::size_t n = std::fread(dst, 1, size, f_);
    if (n < size && std::ferror(f_)) error_ = reason_of(errno, "read error");
    return n;
  }
  std::string error() const override { return error_; }

 private:
  std::FILE* f_;
  bool owned_;
  std::string error_;
};

}  // namespace

int StdioFiles::argument_of(const std::string& name) const {
  int argument = 1;
  while (argument < command_line_.argc() && command_line_.argv()[argument] != name) ++argument;
  return argument;
}

std::string StdioFiles::listed_name(const std::string& name) const {
  const int argument = argument_of(name);
  return argument < command_line_.argc() ? command_line_.listed(argument) : name;
}

std::unique_ptr<Source> StdioFiles::open(const std::string& name, std::string& reason) {
  if (name == "-") return std::make_unique<StdioSource>(stdin, false);
  const int argument = argument_of(name);
  errno = 0;
  std::FILE* f = argument < command_line_.argc() ? command_line_.open(argument) : platform::open_utf8(name);
  if (f == nullptr) {
    reason = reason_of(errno, "can't open");
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);  // the filter reads in large blocks
  return std::make_unique<StdioSource>(f, true);
}

StdioOutput::StdioOutput(std::FILE* f) : f_(f) {
#ifdef _WIN32
  console_ = platform::Console::of(f);
#endif
}

bool StdioOutput::write(const char* data, std::size_t size) {
#ifdef _WIN32
  if (console_ != nullptr) {
    if (console_->write(data, size)) return true;
    error_ = "can't write to the console";
    return false;
  }
#endif
  errno = 0;
  if (std::fwrite(data, 1, size, f_) == size && std::fflush(f_) == 0) return true;
  error_ = reason_of(errno, "can't write");
  return false;
}

}  // namespace trovink::utf8
