// The bytes of a track's data, as the track loop and the decoders read them.
//
// The rule: every read counts toward the current track, and the read that
// goes past the track's declared length ends the track (see end_of_track).
// A read at the end of input counts too.  The count and the length are C's
// long, so the count wraps as a long does.
//
// The count is kept without a step per byte.  A fence stands where the
// declared length runs out, or where the input's buffer ends if sooner; the
// bytes before it are taken with one comparison each and counted together
// when a read reaches the fence (read_at_fence), which also sets the next
// fence.  So the count is exact at every fence, the track's end among them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/checks.h"
#include "io/input.h"
#include "text/widths.h"

namespace trovink::TROVINK_NS {

class TrackData {
 public:
  explicit TrackData(Input& in) : in_(in) {}
  TrackData(const TrackData&) = delete;
  TrackData& operator=(const TrackData&) = delete;

  // A track's data of `length` bytes begins at the input's position.
  void start(Long length) {
    length_ = length;
    count_ = 0;
    data_start_ = in_.offset();
    set_fence();
  }

  // The declared length of the track begun last, and where in the file its
  // data begins.
  Long length() const { return length_; }
  std::uint64_t data_start() const { return data_start_; }

  // A read at the fence: counts the bytes taken since the fence was set and
  // this one, and sets the next fence.  Returns the byte (or -1), with
  // `past_end` telling whether this read went past the declared length.
  int read_at_fence(bool& past_end) {
    TROVINK_IF_CHECKS(TROVINK_ASSERT(!cursor_live_);)
    count_ = wrap_long(static_cast<ULong>(count_) + static_cast<ULong>(in_.position() - fence_from_));
    const int c = in_.get();
    count_ = wrap_long(static_cast<ULong>(count_) + 1u);
    past_end = count_ > length_;
    set_fence();
    return c;
  }

  // The input's position and the fence held by the caller, in registers of
  // their own (as Writer::Cursor holds the writer's): the one face of the
  // track's data, through which every byte before the fence is taken.  The
  // track loop holds one for its lines, read_byte one for each read.  The
  // input's own position is behind until sync(), so a read at the fence, and
  // anything else that reads, comes between sync() and resume().
  class Cursor {
   public:
    // Live from here: the track data's own reads wait for sync().
    explicit Cursor(TrackData& t) : t_(t), buf_(t.in_.data()) { resume(); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    TROVINK_IF_CHECKS(~Cursor() { t_.cursor_live_ = false; })  // (an exception may leave it live)
    void sync() {
      TROVINK_IF_CHECKS(live(true, false);)
      t_.in_.set_position(pos_);
    }
    void resume() {
      TROVINK_IF_CHECKS(live(false, true);)
      pos_ = t_.in_.position();
      fence_ = t_.fence_;
    }
    bool before_fence() const {
      TROVINK_IF_CHECKS(TROVINK_ASSERT(t_.cursor_live_);)
      return pos_ < fence_;
    }
    int take() {
      TROVINK_IF_CHECKS(TROVINK_ASSERT(t_.cursor_live_);)
      return buf_[pos_++];
    }
    // The same for a few bytes at once: whether n bytes stand before the
    // fence, the i-th of them, and taking n.
    bool before_fence(std::size_t n) const { return before_fence() && fence_ - pos_ >= n; }
    int peek(std::size_t i) const {
      TROVINK_ASSERT(pos_ + i < fence_);
      return buf_[pos_ + i];
    }
    void take(std::size_t n) {
      TROVINK_ASSERT(n <= fence_ - pos_);
      pos_ += n;
    }

   private:
#ifdef TROVINK_CHECKS
    // The cursor goes from live `from` to live `to`: a sync of a cursor that
    // is not live, or a resume of one that is, loses or repeats the bytes
    // read since.
    void live(bool from, bool to) {
      TROVINK_ASSERT(t_.cursor_live_ == from);
      t_.cursor_live_ = to;
    }
#endif
    TrackData& t_;
    const unsigned char* const buf_;
    std::size_t pos_;
    std::size_t fence_;
  };

 private:
  // At most length_ - count_ more bytes before the next count.
  void set_fence() {
    const std::int64_t allowed = std::int64_t{length_} - count_;
    const std::size_t pos = in_.position();
    const std::size_t buffered = in_.buffered_end() - pos;
    fence_from_ = pos;
    fence_ = allowed <= 0 ? pos : static_cast<std::uint64_t>(allowed) < buffered ? pos + static_cast<std::size_t>(allowed)
                                                                                 : pos + buffered;
  }

  Input& in_;
  TROVINK_IF_CHECKS(bool cursor_live_ = false;)
  Long length_ = 0;             // the declared length of the track's data
  Long count_ = 0;              // reads up to fence_from_
  std::size_t fence_ = 0;       // the input position where the next count is due
  std::size_t fence_from_ = 0;  // the input position where the last count was made
  std::uint64_t data_start_ = 0;
};

}  // namespace trovink::TROVINK_NS
