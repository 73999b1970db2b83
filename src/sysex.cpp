// The exclusive events: F0 and F7.
#include "smf.h"

namespace trovink::TROVINK_NS {

namespace {

// Reads the event's data bytes, keeping the first 1024 in capture_buffer.
// The input's end stops the loop.  Returns the last value read, or `length`.
Int read_exclusive_data(Int length, Run& run) {
  Int last = length;
  for (Int i = 0; i < length; ++i) {
    last = read_byte(run);
    if (i < 1024) run.capture_buffer[static_cast<std::size_t>(i)] = static_cast<unsigned char>(last);
    if (last == -1) break;
  }
  return last;
}

}  // namespace

Int print_exclusive(Int length, Run& run) { return read_exclusive_data(length, run); }

Int print_escape(Int length, Run& run) { return read_exclusive_data(length, run); }

}  // namespace trovink::TROVINK_NS
