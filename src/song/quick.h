// A listing's lines read by their starts alone, for the time columns and
// the selection: fast enough to go over every line of a big listing twice.
//
// QuickReader tells for each line what EventReader tells of it (its role,
// and for an event its track, tick, kind and channel, a tempo's or a
// signature's data) by what the line begins with: a line that begins as an
// event (a time column and the first word of an event) is one whatever came
// before it, and so are a track's header ("track N data length=" after the
// header's "----------") and end, and a message ("trovink").  Every other
// line in a track belongs to the event before it (a text that runs on, the
// rest of an event after a track end).  It reads the listing as trovink
// writes it (Shift_JIS) or as the filter shows it (UTF-8): the words of the
// system messages are taken in the one or the other, so the same reading
// can be made of a listing and of what trovink-utf8 shows of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/events.h"

namespace trovink::song {

class QuickReader {
 public:
  enum class Words : std::uint8_t { shift_jis, utf8 };
  explicit QuickReader(Words words);
  void reset();

  // Sets role, track, track_index, tick, kind, channel, meta_type, tempo,
  // numerator and power of `out` (and its line's message to none).
  void read(const unsigned char* p, std::size_t n, EventLine& out);
  // A line that the caller read itself and found to begin as a channel
  // event's ("%9ld ch=%x " after a space: read() reads it so whatever came
  // before it): its time column's value, its channel and the kind of its
  // word, or with `running` the kind of the status in force, which `kind`
  // is then set to.  The reader moves on as read() would; returns the
  // event's absolute tick.
  std::int32_t channel_line(std::int64_t time, int channel, Kind& kind, bool running) {
    if (running)
      kind = running_;
    else
      running_ = kind;
    timed(time, kind, static_cast<std::int8_t>(channel), -1);
    return tick_;
  }

  std::int64_t format() const { return format_; }
  std::uint32_t division() const { return division_; }

 private:
  bool event(const unsigned char* p, std::size_t n, EventLine& out);
  void timed(std::int64_t time, Kind kind, std::int8_t channel, std::int32_t meta_type) {
    total_tick_ = total_ ? static_cast<std::uint32_t>(time) : total_tick_ + static_cast<std::uint32_t>(time);
    tick_ = static_cast<std::int32_t>(total_tick_);
    kind_ = kind;
    channel_ = channel;
    meta_type_ = meta_type;
  }

  std::vector<std::string> system_words_;  // the words of F1 to FE but F0, F7 and FF, as the listing reads
  bool in_header_ = true;
  bool total_ = false;
  bool any_track_ = false;
  std::int64_t format_ = 1;
  std::uint32_t division_ = 0;
  std::int64_t track_ = -1;
  std::size_t track_index_ = 0;
  std::uint32_t total_tick_ = 0;
  Kind running_ = Kind::none;
  // The event that the lines after its first belong to.
  std::int32_t tick_ = 0;
  Kind kind_ = Kind::none;
  std::int8_t channel_ = -1;
  std::int32_t meta_type_ = -1;
};

}  // namespace trovink::song
