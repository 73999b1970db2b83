// The lines of the original's own listing, found from the file's bytes
// without listing it: for --like (like.h), which matches lines by their
// hashes and needs to know where each line's bytes stand in the original.
//
// It reads plain files only: those whose listing hides no byte and whose
// own rebuild gives back the file itself, line by line where the walk says.
// Plain is a standard MIDI file, not wrapped in RIFF, with a header of 6
// bytes and 1 to 255 tracks, and nothing after the last; each track's events
// fill its declared length exactly and end with its one end of track (FF 2F
// 00); delta times and lengths are variable-length numbers of the fewest
// bytes; channel messages have data bytes below 80, and a data byte where a
// status is due follows a channel status; the only system messages are
// exclusive ones (F0, F7); a meta event is under 1024 bytes, a tempo at
// least 3, and a text holds no NUL, CR or line feed.  Everything else goes
// the way that holds the listings whole (like.cpp).
//
// The listing of such a file has the header's nine lines, and for each
// track its header line, one line per event and its track-end line.  The
// walk gives each line the bytes that the rebuild of the listing writes for
// it (rebuild.h's LineMap), and at each event line what that rebuild keeps
// from one line to the next (EventState): tests/rebuild/like_lean_test.cpp
// holds it to the rebuild itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "form/names.h"

namespace trovink::rebuild::like {

// One line of the listing.
struct WalkLine {
  std::uint64_t start = 0, size = 0;  // its bytes in the file
  std::int32_t track = -1;            // as the line map has it (the track before for a track header)
  bool event = false;                 // an event line in a track
  bool track_header = false;          // a track's header line: its length field is at start + 4
  bool end_of_track = false;          // the event is the track's end (FF 2F)
  // The rebuild says something on it (a Roland checksum that does not fit,
  // a status byte among an exclusive message's data): it is not passed over.
  bool noted = false;
  bool short_exclusive = false;  // an exclusive of under 10 bytes, whose decoding sees earlier bytes
  bool spaces = false;           // a program change, whose name trovink ends with spaces
  bool wide = false;             // an exclusive of 32768 bytes or more, which trovink16 lists otherwise
};

// Where the walk stands, before a line: a plain value, copied to go on from
// there later.  At an event line, the state the rebuild keeps there.
struct WalkState {
  std::uint64_t line = 0;  // the line's number from 0
  std::uint64_t at = 0;    // where its bytes begin
  enum class Phase : std::uint8_t { header, track_header, events, track_end, done } phase = Phase::header;
  std::int32_t track = 0;
  std::uint64_t track_end = 0;
  std::int64_t declared = 0;
  int running_status = 0, channel_status = 0;
  std::int32_t total = 0;
};

// Where the walk stood before every kEvery-th line, and how many lines
// before it bore each mark: a walk from any line starts at the nearest one,
// and a stretch of lines between two of them is known at once.
struct WalkMark {
  WalkState state;
  std::uint64_t spaces = 0, noted = 0, short_exclusive = 0;
};

class Walk {
 public:
  static constexpr std::uint64_t kEvery = 1024;

  // Walks the whole file once: whether it is plain, and its lines.
  explicit Walk(std::string_view midi);

  bool plain() const { return plain_; }
  // trovink16's listing of it is trovink's (no SMPTE division, no exclusive
  // length of 32768 or more, where its 16-bit integers would show).
  bool widths_agree() const { return widths_agree_; }
  std::uint64_t lines() const { return lines_; }
  std::int32_t tracks() const { return tracks_; }

  // The line at `s`, and `s` moved past it; false after the last line (or
  // where the file is not plain, its phase not yet done).
  bool next(WalkState& s, WalkLine& line) const;
  // A channel message at `s` (in a track's events), as next() reads it,
  // with `s` moved past it: its size, or 0 (and `s` as it was) where it is
  // of another kind or stands near the end of its track (next() then reads
  // it).  A program change sets `spaces` as next() sets the line's; the
  // line's other marks are all false.
  std::uint64_t channel(WalkState& s, bool& spaces) const;
  // The walk before line `line` (of a plain file's), from `near` where that
  // is closer than a mark.
  WalkState at(std::uint64_t line, const WalkState& near) const;
  // The mark before line j * kEvery.
  const std::vector<WalkMark>& marks() const { return marks_; }

 private:
  // One event from `at` (of a plain track): its size, and the line's flags
  // and state; 0 where the file is not plain there.
  std::uint64_t event(WalkState& s, WalkLine& line) const;

  std::string_view midi_;
  bool plain_ = false;
  bool widths_agree_ = true;
  std::uint64_t lines_ = 0;
  std::int32_t tracks_ = 0;
  std::vector<WalkMark> marks_;
};

// (Most lines are channel messages: each a few bytes, read at once.)
inline std::uint64_t Walk::channel(WalkState& s, bool& spaces) const {
  const auto* p = reinterpret_cast<const unsigned char*>(midi_.data());
  std::uint64_t i = s.at;
  if (s.track_end - i < 8) return 0;  // (so no read below passes the track's end)
  if (p[i] == 0x80) return 0;
  std::uint32_t delta = 0;
  for (int n = 0;; ++n) {
    if (n == 4) return 0;
    const unsigned char b = p[i++];
    delta = delta << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  int status = p[i];
  if (status >= 0xF0) return 0;
  if (status >= 0x80)
    ++i;
  else if (s.running_status >= 0x80 && s.running_status <= 0xEF)
    status = s.running_status;
  else
    return 0;
  const int nibble = status >> 4;
  if (nibble == 0xC || nibble == 0xD) {
    if (p[i] >= 0x80) return 0;
    if (nibble == 0xC) {
      const int program = p[i];
      spaces = program >= form::kNameTableSize || form::name_sizes[static_cast<std::size_t>(program)] == 0 ||
               form::name_table[static_cast<std::size_t>(program)][form::name_sizes[static_cast<std::size_t>(program)] - 1] == ' ';
    }
    i += 1;
  } else {
    if ((p[i] | p[i + 1]) >= 0x80) return 0;
    i += 2;
  }
  s.running_status = s.channel_status = status;
  s.total = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.total) + delta);
  const std::uint64_t size = i - s.at;
  s.at = i;
  ++s.line;
  return size;
}

}  // namespace trovink::rebuild::like
