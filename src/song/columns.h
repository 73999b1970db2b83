// The columns of --bars and --clock in front of an event's first line, as
// its place and clock time on the time lines of a Song (song.h), each
// right-aligned to the Song's width for it and followed by one space.
//
// The events come in the order of their listing, so the next one is mostly
// of the same time line and a little after the last: its place and clock
// time are then the last one's moved on by the ticks between, where these
// are fewer than a beat's and no tempo or signature stands between them (a
// few additions and one division by a constant, no search), and of its text
// only the digits of the beat, its ticks and the clock time within the
// hour are written again.  Any other event is timed from its tick alone
// (Timeline::place and Timeline::clock), whose results the steps give too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "song/song.h"
#include "song/timeline.h"

namespace trovink::song {

// "00" to "99".
inline constexpr struct TwoDigits {
  char d[100][2];
  constexpr TwoDigits() : d() {
    for (int v = 0; v < 100; ++v) {
      d[v][0] = static_cast<char>('0' + v / 10);
      d[v][1] = static_cast<char>('0' + v % 10);
    }
  }
} kTwoDigits{};

class EventColumns {
 public:
  EventColumns(const Song& song, bool bars, bool clock);

  // Room that write() needs at `o`.
  static constexpr std::size_t kRoom = 192;
  // Writes the columns of an event of the track with this index (listing
  // order) at this tick at `o`; returns how many bytes they are.
  [[gnu::always_inline]] std::size_t write(char* o, std::size_t track_index, std::int64_t tick) {
    // (The same tick and a later one take the same steps, with no branch
    // between them: which of the two comes next is mostly mispredicted.)
    const std::int64_t d = tick - tick_;
    if (known_ && steps_ && d >= 0 && d < beat_ticks_ && tick < next_signature_ && tick < next_tempo_ &&
        (track_index == index_ || !song_.per_track())) [[likely]] {
      index_ = track_index;
      tick_ = tick;
      // The place: its ticks within the beat, carried into the beat and the bar.
      within_ += d;
      const bool beat = within_ >= beat_ticks_;
      within_ -= beat ? beat_ticks_ : 0;
      beat_ += beat;
      const bool bar = beat_ > numerator_;
      beat_ -= bar ? numerator_ : 0;
      bar_ += bar;
      // The clock time: the microsecond-ticks summed on, then divided.
      us_ticks_ += us_ * static_cast<std::uint64_t>(d);
      ms_ = static_cast<std::int64_t>(us_ticks_ / per_ms_);
      if (patchable_ && bar_ >= bar_low_ && bar_ < bar_high_ && static_cast<std::uint64_t>(ms_ - hour_) < 3600000)
          [[likely]] {
        patch(o);
        return size_;
      }
      text();
      copy(o, text_, size_);
      return size_;
    }
    if (known_ && tick == tick_ && track_index == index_) {
      copy(o, text_, size_);
      return size_;
    }
    if (known_ && steps_ && d > 0 && &song_.timeline(track_index) == timeline_) return step(o, track_index, tick);
    return make(o, track_index, tick);
  }
  // How many spaces stand for them on a line that is not an event's first.
  std::size_t blank() const { return blank_; }

 private:
  // Copies n bytes (up to kRoom) in steps of 16, with no call.
  static void copy(char* to, const char* from, std::size_t n) {
    std::memcpy(to, from, 32);  // (the columns of most songs)
    for (std::size_t i = 32; i < n; i += 16) std::memcpy(to + i, from + i, 16);
  }
  // An event later on the same time line by a beat or more, or past a
  // tempo or signature: the tempo and signature in force looked for from
  // those of the last event on.
  std::size_t step(char* o, std::size_t track_index, std::int64_t tick);
  // An event that the steps do not serve: its place and clock time from its
  // tick alone, and its text made anew.
  std::size_t make(char* o, std::size_t track_index, std::int64_t tick);
  // The signature and the tempo in force from their index in the time line on.
  void signature(std::size_t s);
  void tempo(std::size_t i, std::int64_t tick);
  // The place of `tick` by the signature in force, as Timeline::place.
  void place(std::int64_t tick);
  void text();
  // The text kept, at `o`, with the digits of the beat, its ticks and the
  // clock time within the hour written there.  (The text kept changes only
  // with the bar: a copy of bytes stored just before waits for the stores.)
  [[gnu::always_inline]] void patch(char* o) {
    // The bar, changed a few times a bar's events, in the text kept.
    if (bars_ && bar_ != text_bar_) new_bar();
    // (Every value read before the first store: a store through `o` might be
    // to any member, and would make each be read again.)
    const std::size_t size = size_, bars_end = bars_end_, clock_end = clock_end_;
    const bool bars = bars_, clock = clock_;
    const auto beat = static_cast<std::uint32_t>(beat_), within = static_cast<std::uint32_t>(within_);
    auto rest = static_cast<std::uint32_t>(ms_ - hour_);
    copy(o, text_, size);
    if (bars) {
      // "B:BB:TTT " at the column's end.
      two(o + bars_end - 6, beat);
      three(o + bars_end - 3, within);
    }
    if (clock) {
      // "H:MM:SS.mmm ": the minutes, seconds and milliseconds.
      const std::uint32_t minutes = static_cast<std::uint32_t>((std::uint64_t{rest} * 1172812403u) >> 46);  // / 60000
      rest -= minutes * 60000;
      const std::uint32_t seconds = static_cast<std::uint32_t>((std::uint64_t{rest} * 274877907u) >> 38);  // / 1000
      two(o + clock_end - 9, minutes);
      two(o + clock_end - 6, seconds);
      three(o + clock_end - 3, rest - seconds * 1000);
    }
  }
  // The bar's digits in the text kept.
  void new_bar();
  // Two and three digits of a value below 100 and 1000.  (The divisions
  // of patch() are written as the products that a compiler makes of them,
  // exact for the values they take there, where it might keep a division.)
  [[gnu::always_inline]] static void two(char* o, std::uint32_t v) { std::memcpy(o, kTwoDigits.d[v], 2); }

  [[gnu::always_inline]] static void three(char* o, std::uint32_t v) {
    const std::uint32_t hundreds = (v * 41) >> 12;  // v / 100
    o[0] = static_cast<char>('0' + hundreds);
    two(o + 1, v - hundreds * 100);
  }


  const Song& song_;
  const bool bars_, clock_;
  std::size_t blank_ = 0;

  // The event last written: its track, its tick, its columns.
  bool known_ = false;
  std::size_t index_ = 0;
  std::int64_t tick_ = 0;
  char text_[kRoom];
  std::size_t size_ = 0;

  // What the steps go on from (`steps`: the time line has bars and a clock
  // of the tempo map, and the tick is not negative): the time line; the
  // place, the signature in force and the tick of the next; the clock time,
  // the microsecond-ticks up to it, the tempo in force and the tick of the
  // next.
  const Timeline* timeline_ = nullptr;
  bool steps_ = false;
  bool placed_ = false, clocked_ = false;
  std::int64_t bar_ = 0, beat_ = 0, within_ = 0;
  std::size_t signature_ = 0, tempo_ = 0;  // their index in the time line
  std::int64_t signature_tick_ = 0, signature_bar_ = 0;
  std::int64_t numerator_ = 0, beat_ticks_ = 0, next_signature_ = 0;
  std::int64_t ms_ = 0;
  std::uint64_t us_ticks_ = 0, us_ = 0, per_ms_ = 1;
  std::int64_t next_tempo_ = 0;

  // The text as made last in full: where each column's space stands, the
  // bar it shows, the bars of as many digits ([low, high)), the hour its
  // clock time is in (as ms), and whether patch() may serve (both columns
  // with a value, beats of two digits and ticks of three).
  bool patchable_ = false;
  std::size_t bars_end_ = 0, clock_end_ = 0, bar_digits_ = 0;
  std::int64_t text_bar_ = 0, bar_low_ = 0, bar_high_ = 0, hour_ = 0;
};

}  // namespace trovink::song
