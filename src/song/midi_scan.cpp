#include "song/midi_scan.h"

#include <algorithm>

namespace trovink::song {

bool MidiBytes::refill() {
  if (ended_) return false;
  base_ += end_;
  pos_ = end_ = 0;
  end_ = source_.read(buf_.data(), buf_.size());
  if (end_ == 0) ended_ = true;
  limit();
  return end_ != 0;
}

int MidiBytes::next_any() {
  if (pos_ == end_ && !refill()) return -1;
  return buf_[pos_++];
}

int MidiBytes::next_slow() {
  // Short of the track's end only where the buffer is used up.
  if (track_done() || !refill()) return -1;
  return buf_[pos_++];
}

bool MidiBytes::copy(unsigned char* dst, std::uint64_t n, std::size_t size) {
  std::uint64_t done = 0;
  while (done < n) {
    if (pos_ == lim_ && (track_done() || !refill())) return false;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(lim_ - pos_, n - done));
    if (done < size) std::memcpy(dst + done, buf_.data() + pos_, std::min<std::size_t>(k, size - static_cast<std::size_t>(done)));
    pos_ += k;
    done += k;
  }
  return true;
}

bool MidiBytes::at_end() { return pos_ == end_ && !refill() && !source_.failed(); }

}  // namespace trovink::song
