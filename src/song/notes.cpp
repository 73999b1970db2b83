#include "song/notes.h"

namespace trovink::song {

void NotePairs::begin_track() {
  if (any_open_)
    for (auto& q : open_) q = Open{};
  any_open_ = false;
  last_ = 0;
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
