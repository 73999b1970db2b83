// The input side: a Source (trovink.h) gives the file's bytes front to back,
// and Input reads them through a buffer of its own with one byte of
// push-back.  Nothing ever seeks, so a pipe serves as well as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/checks.h"
#include "trovink.h"

namespace trovink {

// The same as MemorySource, given 1 to 7 bytes a read in turn, starting
// with `first`: the reads of a pipe that trickles, which must list the same
// (tests, fuzzing).
class TrickleSource final : public Source {
 public:
  explicit TrickleSource(std::string_view bytes, std::size_t first = 1) : bytes_(bytes), next_(first) {}
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool close() override { return true; }

 private:
  std::string_view bytes_;
  std::size_t next_;
};

class Input {
 public:
  explicit Input(Source& source) : source_(source) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The next byte, 0 to 255, or -1 at end of input.
  int get() {
    if (pos_ != end_) [[likely]]
      return buf_[pos_++];
    return refill();
  }
  // Gives back the byte that the last get() returned (never -1).  A refill
  // keeps the byte it returns at the start of the buffer, so there is
  // always one to give back.
  void unget() {
    TROVINK_ASSERT(pos_ > 0);
    --pos_;
  }
  // Reads exactly `size` bytes into `dst` as one block.  Fails when fewer
  // remain (the bytes that were there are stored all the same); a block of
  // zero bytes fails too.
  bool read_block(unsigned char* dst, std::size_t size);

  // The bytes buffered and not yet read stand from position() up to
  // buffered_end(), for a reader that takes them with no call to get()
  // (TrackData).  Anything else that moves the position (get() at the end
  // of the buffer, read_block) may refill the buffer, which moves the
  // bytes: positions taken before are then void.
  std::size_t position() const { return pos_; }
  std::size_t buffered_end() const { return end_; }
  // The byte at position() + i, and taking n bytes; both stay before
  // buffered_end().
  int peek(std::size_t i) const {
    TROVINK_ASSERT(pos_ + i < end_);
    return buf_[pos_ + i];
  }
  void skip(std::size_t n) {
    TROVINK_ASSERT(n <= end_ - pos_);
    pos_ += n;
  }
  // The buffer, for a reader that keeps the position in a register of its
  // own (TrackData::Cursor) and hands it back with set_position.
  const unsigned char* data() const { return buf_; }
  void set_position(std::size_t pos) {
    TROVINK_ASSERT(pos <= end_);
    pos_ = pos;
  }

  // Where in the file the next byte stands: the bytes taken so far.
  std::uint64_t offset() const { return before_ + pos_; }
  // Takes every byte left, to the end of the input.
  void skip_to_end();

 private:
  static constexpr std::size_t kSize = 1 << 16;
  int refill();

  Source& source_;
  // The position and end are indices, not pointers: the writer's stores of
  // its own position then cannot be taken to change them.
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t before_ = 0;  // the file's bytes before the buffer's first
  bool at_end_ = false;
  unsigned char buf_[kSize];
};

}  // namespace trovink
