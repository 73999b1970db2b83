#include "io/files.h"

#include <cerrno>
#include <cstring>

namespace trovink {

std::unique_ptr<Source> FileSource::open(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return nullptr;
  std::setvbuf(f, nullptr, _IONBF, 0);  // Input has a buffer of its own
  return std::make_unique<FileSource>(f);
}

FileSource::~FileSource() {
  if (f_ != nullptr && owned_) std::fclose(f_);  // read only: nothing is lost if this fails
}

std::size_t FileSource::read(unsigned char* dst, std::size_t size) {
  if (f_ == nullptr || !error_.empty()) return 0;  // nothing more after an error
  // Cleared first, because a successful call may leave an old errno in place, which would then be
  // told as the reason.
  errno = 0;
  const std::size_t n = std::fread(dst, 1, size, f_);
  // A short count alone may be the end of the file; ferror tells an error apart. Bytes read before
  // the error are still returned.
  if (n < size && std::ferror(f_) != 0) error_ = io::reason_of(errno, "read error");
  return n;
}

bool FileSource::close() {
  std::FILE* f = f_;
  // Cleared before fclose, so the destructor can't close the stream again. A stream that is not
  // owned, as standard input, stays open and counts as closed.
  f_ = nullptr;
  return f == nullptr || !owned_ || std::fclose(f) == 0;
}

bool FileSink::write(const char* data, std::size_t size) {
  errno = 0;
  // Flushed at each write, so that a failure shows here and not in a later call.
  if (std::fwrite(data, 1, size, f_) == size && std::fflush(f_) == 0) return true;
  error_ = io::reason_of(errno, "can't write");
  return false;
}

namespace io {

std::string reason_of(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }

std::unique_ptr<Source> opened(std::FILE* f, std::string& reason) {
  if (f == nullptr) {
    reason = reason_of(errno, "can't open");
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  return std::make_unique<FileSource>(f);
}

std::unique_ptr<Source> standard_input() { return std::make_unique<FileSource>(stdin, false); }

namespace {

class StdoutFile final : public OutputFile {
 public:
  bool write(const char* data, std::size_t size) override {
    errno = 0;
    if (std::fwrite(data, 1, size, stdout) == size) return true;
    error_ = reason_of(errno, "can't write");
    return false;
  }
  std::string error() const override { return error_; }
  bool commit(std::string& reason) override {
    errno = 0;
    if (std::fflush(stdout) == 0) return true;
    reason = reason_of(errno, "can't write");
    return false;
  }

 private:
  std::string error_;
};

}  // namespace

std::unique_ptr<OutputFile> standard_output() { return std::make_unique<StdoutFile>(); }

}  // namespace io
}  // namespace trovink
