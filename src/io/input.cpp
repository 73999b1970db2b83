/*
 * Hands out the input's bytes in blocks: the sources consume a view of memory, and Input refills
 * one fixed buffer while counting what went before it.
 */
#include "io/input.h"

#include <algorithm>
#include <cstring>

namespace trovink {

std::size_t MemorySource::read(unsigned char* dst, std::size_t size) {
  const std::size_t n = std::min(size, bytes_.size());
  std::memcpy(dst, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

std::size_t TrickleSource::read(unsigned char* dst, std::size_t size) {
  const std::size_t n = std::min({size, bytes_.size(), next_});
  std::memcpy(dst, bytes_.data(), n);
  bytes_.remove_prefix(n);
  // Runs 1 to 7 and back to 1.
  next_ = next_ % 7 + 1;
  return n;
}

int Input::refill() {
  if (at_end_) return -1;
  const std::size_t n = source_.read(buf_, kSize);
  if (n == 0) {
    at_end_ = true;
    return -1;
  }
  // Adds the old buffer's length before end_ changes, so offset() runs on: after 65536 bytes, the
  // next one returned leaves it at 65537.
  before_ += end_;
  pos_ = 1;
  end_ = n;
  return buf_[0];
}

void Input::skip_to_end() {
  pos_ = end_;
  while (refill() >= 0) pos_ = end_;
}

bool Input::read_block(unsigned char* dst, std::size_t size) {
  if (size == 0) return false;
  while (size != 0) {
    if (pos_ == end_) {
      const int c = refill();
      if (c < 0) return false;
      // Gives back the byte refill() took, so the copy below includes it.
      --pos_;
    }
    const std::size_t n = std::min(size, end_ - pos_);
    std::memcpy(dst, buf_ + pos_, n);
    pos_ += n;
    dst += n;
    size -= n;
  }
  return true;
}

}  // namespace trovink
