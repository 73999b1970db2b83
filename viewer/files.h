// trovink-utf8's inputs and outputs through the C library's streams.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "filter.h"

namespace trovink::utf8 {

// Files opened with fopen in binary mode; "-" is stdin.
class StdioFiles final : public Files {
 public:
  std::unique_ptr<Source> open(const std::string& name, std::string& reason) override;
};

// A stream written with fwrite (stdout or stderr, unbuffered: the filter
// has a buffer of its own).
class StdioOutput final : public Output {
 public:
  explicit StdioOutput(std::FILE* f) : f_(f) {}
  bool write(const char* data, std::size_t size) override;
  std::string error() const override { return error_; }

 private:
  std::FILE* f_;
  std::string error_;
};

}  // namespace trovink::utf8
