// An input that can be read once (standard input, a pipe) held in a
// temporary file for the reads after the first: trovink-utf8's song views
// and summary read a file more than once, and hold nothing of it in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "trovink.h"

namespace trovink::utf8 {

// The temporary file.  Its stream unbuffered: what goes in and out of it
// goes in the callers' blocks (64 KiB and more), each one call of the system.
class Spool {
 public:
  Spool() : f_(std::tmpfile()) {
    if (f_ != nullptr) std::setvbuf(f_, nullptr, _IONBF, 0);
  }
  ~Spool() {
    if (f_ != nullptr) std::fclose(f_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  bool ok() const { return f_ != nullptr && !failed_; }
  void write(const void* p, std::size_t n) {
    if (f_ != nullptr && n != 0 && std::fwrite(p, 1, n, f_) != n) failed_ = true;
  }
  void rewind() {
    if (f_ != nullptr) std::rewind(f_);
  }
  std::size_t read(unsigned char* dst, std::size_t n) { return f_ == nullptr ? 0 : std::fread(dst, 1, n, f_); }

 private:
  std::FILE* f_;
  bool failed_ = false;
};

// A Source over the temporary file, from its start.
class SpoolSource final : public Source {
 public:
  explicit SpoolSource(Spool& spool) : spool_(spool) { spool.rewind(); }
  std::size_t read(unsigned char* dst, std::size_t size) override { return spool_.read(dst, size); }
  bool close() override { return true; }

 private:
  Spool& spool_;
};

// A Source read through, what it gives kept in the temporary file too
// (none: nothing kept).
class Keeping final : public Source {
 public:
  Keeping(Source& source, Spool* spool) : source_(source), spool_(spool) {}
  std::size_t read(unsigned char* dst, std::size_t size) override {
    const std::size_t k = source_.read(dst, size);
    if (spool_ != nullptr) spool_->write(dst, k);
    return k;
  }
  bool failed() const override { return source_.failed(); }
  std::string error() const override { return source_.error(); }
  bool close() override { return true; }

 private:
  Source& source_;
  Spool* spool_;
};

}  // namespace trovink::utf8
