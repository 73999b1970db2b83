/*
 * Reads and writes files through C stdio behind the Source and Sink interfaces, keeping the
 * system's reason when a call fails. Input streams are unbuffered, and a read error ends the input
 * for good. Output goes to standard output or to a temporary file beside its target; commit()
 * completes it, and a temporary file not committed is removed by the destructor.
 */
#include "io/files.h"

#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

bool write_all(std::FILE* f, const char* data, std::size_t size) { return std::fwrite(data, 1, size, f) == size; }

class StdoutFile final : public OutputFile {
 public:
  bool write(const char* data, std::size_t size) override { return write_all(stdout, data, size); }
  bool commit(std::string& reason) override {
    if (std::fflush(stdout) == 0) return true;
    reason = reason_of(errno, "can't write");
    return false;
  }
};

#ifdef _WIN32
std::wstring wide(const std::string& s) {
  // The length -1 makes the count include the terminator, which the resize below drops: "ab" gives
  // n = 3 and a string of 2. A failed conversion gives n = 0 and an empty string.
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
  w.resize(w.size() - 1);
  return w;
}
#endif

// A temporary file in OUT's folder, renamed over OUT when complete.
class RenamedFile final : public OutputFile {
 public:
  static std::unique_ptr<OutputFile> create(const std::string& name, std::string& reason) {
    auto file = std::unique_ptr<RenamedFile>(new RenamedFile(name));
#ifdef _WIN32
    // _O_EXCL refuses a name already in use, so no existing file is overwritten. Only that refusal
    // (EEXIST) moves on to the next number; another error ends the search.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      file->temp_ = name + ".trovink-midi-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
      const int fd = _wopen(wide(file->temp_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd >= 0) {
        file->f_ = _fdopen(fd, "wb");
        break;
      }
      if (errno != EEXIST) break;
    }
#else
    file->temp_ = name + ".XXXXXX";
    const int fd = mkstemp(file->temp_.data());
    if (fd >= 0) {
      // mkstemp makes the file for its owner alone, so it gets the mode of an ordinary new file:
      // mask 022 gives 0644. The mask can be read only by setting it, for the whole process, hence
      // the second call.
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd, 0666 & ~mask);
      file->f_ = fdopen(fd, "wb");
      // fdopen takes over the descriptor only when it succeeds.
      if (file->f_ == nullptr) ::close(fd);
    }
#endif
    if (file->f_ == nullptr) {
      reason = reason_of(errno, "can't create");
      file->temp_.clear();
      return nullptr;
    }
    return file;
  }

  ~RenamedFile() override {
    if (f_ != nullptr) std::fclose(f_);
    if (!temp_.empty()) {
#ifdef _WIN32
      _wremove(wide(temp_).c_str());
#else
      std::remove(temp_.c_str());
#endif
    }
  }

  bool write(const char* data, std::size_t size) override { return write_all(f_, data, size); }

  // Closes before renaming, so that buffered bytes are written and a failed close leaves the
  // target untouched. On failure temp_ keeps its name for the destructor to remove. Neither
  // write() nor commit() may follow, as f_ is then null.
  bool commit(std::string& reason) override {
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!closed) {
      reason = reason_of(errno, "can't write");
      return false;
    }
#ifdef _WIN32
    if (!MoveFileExW(wide(temp_).c_str(), wide(name_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
      reason = "can't replace the file (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
#else
    if (std::rename(temp_.c_str(), name_.c_str()) != 0) {
      reason = reason_of(errno, "can't rename");
      return false;
    }
#endif
    temp_.clear();
    return true;
  }

 private:
  explicit RenamedFile(std::string name) : name_(std::move(name)) {}
  std::string name_;
  // Not empty while there is a temporary file for the destructor to remove.
  std::string temp_;
  std::FILE* f_ = nullptr;
};

}  // namespace

std::unique_ptr<Source> open_input(const std::string& name, std::string& reason) {
  if (name == "-") return standard_input();
  errno = 0;
#ifdef _WIN32
  return opened(_wfopen(wide(name).c_str(), L"rb"), reason);
#else
  return opened(std::fopen(name.c_str(), "rb"), reason);
#endif
}

std::unique_ptr<OutputFile> create_output(const std::string& name, std::string& reason) {
  if (name == "-") return std::make_unique<StdoutFile>();
  return RenamedFile::create(name, reason);
}

}  // namespace io
}  // namespace trovink
