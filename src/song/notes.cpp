#include "song/notes.h"

namespace trovink::song {

void NotePairs::begin_track() {
  if (any_open_)
    for (auto& q : open_) q = Open{};
  any_open_ = false;
  last_ = 0;
}

bool NotePairs::event(std::int64_t tick) {
  last_ = tick;
  return false;
}

bool NotePairs::note(std::int64_t tick, int channel, int key, int velocity, bool on, Note& ended, std::uint32_t tag) {
  last_ = tick;
  auto& q = open_[static_cast<std::size_t>((channel & 15) * 128 + (key & 127))];
  if (on && velocity > 0) {
    q.notes.push_back(Note{channel, key, velocity, tick, tick, tag});
    any_open_ = true;
    return false;
  }
  if (q.head == q.notes.size()) return false;
  ended = q.notes[q.head++];
  ended.end = tick;
  if (q.head == q.notes.size()) {
    q.notes.clear();
    q.head = 0;
  }
  return true;
}

std::vector<Note> NotePairs::end_track() {
  std::vector<Note> left;
  if (!any_open_) return left;
  for (auto& q : open_) {
    for (std::size_t i = q.head; i < q.notes.size(); ++i) {
      Note n = q.notes[i];
      n.end = last_;
      left.push_back(n);
    }
    q = Open{};
  }
  any_open_ = false;
  return left;
}

}  // namespace trovink::song
