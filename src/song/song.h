// A listing's time lines and the columns of its events: what a first read
// of the listing gathers, so that a second can put the time in front of
// each event.
//
// Song is given every line of a listing in order (through an EventReader
// or a QuickReader); it gathers the Set Tempo and Time Signature events
// into the time lines (format 2: one for each track; any other format: one
// for the file) and the latest tick of each.  take_widths() then makes the
// widths of the columns from those ticks: the place and the clock time only
// grow with the tick, and where no signature has more than 99 beats or a
// beat of more than 1000 ticks every beat takes two digits and every tick
// three.  Where one has, a further read with measure() takes the widths
// event by event.  settled() is false where a tempo or signature came after
// an event that it times (format 1, a tempo change in a later track): what
// the first read made of that event's place was not its last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/events.h"
#include "song/timeline.h"

namespace trovink::song {

// "17:01:000": the bar as it is, the beat in two digits, the tick in three
// (wider as they are); "1:02:03.456" (hours as they are).  Each returns the
// length written at `out` (room for 32 bytes).
std::size_t bar_text(const Place& place, char* out);
std::size_t clock_text(std::int64_t ms, char* out);

// The texts of an event's columns (length 0: none).
struct ColumnTexts {
  char bars[32];
  char clock[32];
  std::size_t bars_size = 0, clock_size = 0;
};

class Song {
 public:
  // A new listing.
  void begin();
  // The next line, as the reader read it.
  void take(const EventLine& e, const EventReader& reader) { take(e, reader.format(), reader.division()); }
  // The same with the header's format and division.
  void take(const EventLine& e, std::int64_t format, std::uint32_t division);
  // An event's first line that holds no tempo or signature, after a track
  // header: what take() makes of it, in fewer steps.
  void take_plain(std::size_t track_index, std::int32_t tick) {
    const std::size_t i = per_track_ ? track_index : 0;
    if (i >= latest_.size()) timeline_for(track_index);
    if (tick > latest_[i]) latest_[i] = tick;
  }
  // The widths again, over the final time lines: call begin_measure(), then
  // measure() with each line of the listing read again.
  void begin_measure();
  void measure(const EventLine& e);

  // After the first read: false where the widths need measure().
  bool take_widths();
  bool settled() const { return settled_; }
  std::size_t bars_width() const { return bars_width_; }
  std::size_t clock_width() const { return clock_width_; }

  // The time line of the track with this index (listing order).
  const Timeline& timeline(std::size_t track_index) const {
    const std::size_t i = per_track_ ? track_index : 0;
    return i < timelines_.size() ? timelines_[i] : none_;
  }
  bool per_track() const { return per_track_; }  // (the time line of track i is the i-th)
  std::size_t timelines() const { return timelines_.size(); }

  // The columns of an event's first line, or of an event of this track
  // at this tick.
  void columns(const EventLine& e, ColumnTexts& out) const { columns(e.track_index, e.tick, out); }
  void columns(std::size_t track_index, std::int64_t tick, ColumnTexts& out) const;

 private:
  Timeline& timeline_for(std::size_t track_index);
  void widen(const EventLine& e);

  std::vector<Timeline> timelines_;
  Timeline none_;  // for a track with no time line
  std::uint32_t division_ = 0;
  bool per_track_ = false;
  bool started_ = false;  // the time lines were made (at the first track header)
  bool settled_ = true;
  // The latest tick of an event taken so far, by time line.
  std::vector<std::int64_t> latest_;
  std::size_t bars_width_ = 0, clock_width_ = 0;
  // The event last measured, and whether a time line changed since.
  bool widened_ = false, changed_ = false;
  std::int64_t widened_tick_ = 0;
  std::size_t widened_index_ = 0;
};

}  // namespace trovink::song
