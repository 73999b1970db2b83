// trovink-utf8 as a function: listings in, UTF-8 text with LF line ends out.
//
// Each input is read front to back and cut into lines at its line feeds; a
// carriage return just before a line feed is dropped, any other is kept.
// Every line is decoded on its own (decode.h); its line feed is written as
// it came, and a last line without one gets none.  Each input is a text of
// its own: a line never runs on from one input into the next.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace trovink::utf8 {

// An input's bytes, front to back; nothing ever seeks.
class Source {
 public:
  virtual ~Source() = default;
  // Reads up to `size` bytes into `dst`; 0 at the end of the input or on a
  // read error, which error() then tells.
  virtual std::size_t read(unsigned char* dst, std::size_t size) = 0;
  // Why the input could not be read further (strerror's text); empty while
  // nothing has failed.
  virtual std::string error() const = 0;
};

// Opens the inputs that the command line names.
class Files {
 public:
  virtual ~Files() = default;
  // Opens `name` for reading, "-" being standard input; on failure nullptr,
  // with the reason in `reason`.
  virtual std::unique_ptr<Source> open(const std::string& name, std::string& reason) = 0;
};

// Standard output or standard error.
class Output {
 public:
  virtual ~Output() = default;
  // Takes all `size` bytes, or fails; error() then tells why.
  virtual bool write(const char* data, std::size_t size) = 0;
  virtual std::string error() const = 0;
};

// The size of the input and output buffers.  Only a line longer than the
// input buffer with a byte of 0x80 or above makes them grow: to hold the
// line from that byte on, and its UTF-8.
inline constexpr std::size_t kBufferSize = std::size_t{1} << 17;

// One run: `argv[1]` to `argv[argc - 1]` name the inputs, in order ("-" or
// none: standard input).  An input that can't be opened or read gives the
// message "trovink-utf8: NAME: REASON" on `err` and the run goes on with the
// next; a failed write to `out` ends the run at once, with the message
// "trovink-utf8: write error: REASON".  Returns the exit code: 0, or 1 after
// any of these failures.
int run(int argc, const char* const* argv, Files& files, Output& out, Output& err,
        std::size_t buffer_size = kBufferSize);

}  // namespace trovink::utf8
