// In-process runs of trovink-utf8 over inputs held in memory.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "utf8/filter.h"

namespace trovink::utf8::test {

// An input held in memory, given `chunk` bytes per read at most; with
// `fails_at`, a read error ("Input/output error") once that many bytes are
// read.
struct Input {
  std::string bytes;
  std::size_t chunk = 1 << 16;
  std::size_t fails_at = std::string::npos;
};

struct Result {
  int code = -1;
  std::string out;
  std::string err;
  std::vector<std::string> opened;  // the names opened, in order
  std::vector<std::size_t> out_at_err;  // out's size at each message
};

struct Options {
  std::size_t buffer = kBufferSize;
  // The output takes this many bytes, then fails ("No space left on device").
  std::size_t out_room = std::string::npos;
  // Standard output is a terminal.
  bool terminal = false;
};

// Runs trovink-utf8 with `args`; `inputs` are what it can open, by name
// ("-" is standard input).
Result filter(const std::vector<std::string>& args, const std::map<std::string, Input>& inputs,
              const Options& options = {});

// The output of one input of these bytes, read `chunk` bytes at a time
// through buffers of `buffer` bytes.
std::string filter_bytes(const std::string& bytes, std::size_t buffer = kBufferSize, std::size_t chunk = 1 << 16);

}  // namespace trovink::utf8::test
