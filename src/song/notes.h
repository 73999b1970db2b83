// Notes paired as players pair them: a note-off, or a note-on of velocity
// 0, ends the earliest open note of its key and channel in its track; a
// note that is never ended lasts to its track's last event.  A note keeps
// the tag its note-on was given (the caller's own number for it: the
// page's picture, its place among the notes it holds).
#pragma once

#include <cstdint>
#include <vector>

namespace trovink::song {

struct Note {
  int channel = 0, key = 0, velocity = 0;
  std::int64_t start = 0, end = 0;
  std::uint32_t tag = 0;
  std::int64_t length() const { return end - start; }
};

class NotePairs {
 public:
  // A new track.
  void begin_track();
  // An event of the track at `tick` (every event, so that the track's last
  // one is known); a note-on or note-off of `channel` and `key` when
  // `note` is set (`on` false for a note-off; `tag` kept by a note begun).
  // Returns whether a note ended; it is in `ended`.
  bool event(std::int64_t tick) {
    last_ = tick;
    return false;
  }
  bool note(std::int64_t tick, int channel, int key, int velocity, bool on, Note& ended, std::uint32_t tag = 0) {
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
  // The notes still open at the track's end, ended at its last event.
  std::vector<Note> end_track();

 private:
  // The open notes of each channel and key, the earliest first from `head`.
  struct Open {
    std::vector<Note> notes;
    std::size_t head = 0;
  };
  std::vector<Open> open_ = std::vector<Open>(16 * 128);
  std::int64_t last_ = 0;
  bool any_open_ = false;
};

}  // namespace trovink::song
