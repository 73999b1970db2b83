// The events that trovink-utf8's --channel, --kind, --track and --bar keep.
//
// Each option is a list of items (comma-separated; a number, or a range
// "0-3"); an event matches an option when it matches any of its items, and
// is kept when it matches every option given.  Channels are 0 to 15, tracks
// the numbers the listing gives them, bars as the bars column counts them.
// Kinds: note (note on and off, key pressure), control (control change,
// channel mode messages), program, pressure (channel pressure), bend,
// exclusive (F0, F7), meta (every meta event), text (meta types 1 to 8),
// tempo (meta type 0x51), system (F1 to F6, F8 to FE, and the lines that
// continue an F5).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/events.h"
#include "song/timeline.h"

namespace trovink::song {

class Selection {
 public:
  // Takes the option `arg` ("--kind=note,meta") when it is one of the four:
  // false when it is not; `bad` is set when it is, with a value out of
  // range or a kind there is none of.
  bool take(std::string_view arg, bool& bad);

  bool any() const { return !shown_.empty(); }
  bool by_bar() const { return !bars_.empty(); }
  // "selection=--kind=note --channel=9": the options as given.
  const std::string& line() const { return line_; }

  // Whether the event of `e` (its first line) is kept; `place` its place in
  // bars, nullptr where it has none.
  bool keeps(const EventLine& e, const Place* place) const;

 private:
  struct Range {
    std::int64_t low, high;
  };
  static bool in(const std::vector<Range>& ranges, std::int64_t v);
  std::vector<Range> channels_, tracks_, bars_;
  std::uint32_t kinds_ = 0;  // bits by the kinds' order above
  std::vector<std::string> shown_;
  std::string line_;
};

}  // namespace trovink::song
