// Reading chunk headers into the start of capture_buffer: what the header
// and track layers share.
#pragma once

#include <cstddef>
#include <cstring>

#include "smf/smf.h"

namespace trovink::TROVINK_NS {

// Reads `size` bytes into capture_buffer; a file that ends first can't be read.
inline void read_or_fail(Run& run, std::size_t size) {
  if (!run.in.read_block(run.capture_buffer.data(), size)) throw Fatal{kCantRead};
}

// Whether capture_buffer starts with the chunk identifier `id`.
inline bool starts_with(const Run& run, const char (&id)[5]) {
  return std::memcmp(run.capture_buffer.data(), id, 4) == 0;
}

}  // namespace trovink::TROVINK_NS
