// The time of a song: its tempo map and its time signatures, and for a tick
// its clock time and its place in bars.
//
// A Timeline holds the Set Tempo and Time Signature events of one time line
// (in format 0 and 1 the whole file, in format 2 one track), each at its
// absolute tick, kept in order of tick (those of one tick in the order they
// were added, the last of them in force) with the sums that clock() and
// place() look up.  An event at or after the last one's tick is added in a
// few steps; one before it makes the sums again from where it stands.
//
// Clock time is exact: the microseconds per quarter note times the ticks
// over the division, summed over the tempo map as a whole number of
// microsecond-ticks and only then divided, and cut down to whole
// milliseconds.  500,000 us per quarter before the first tempo event; a
// tempo of 0 is not taken.  An SMPTE division (its high byte negative)
// counts frames: fps from the high byte (-29 is 30000/1001), ticks per frame
// from the low; the tempo map counts for nothing, and there are no bars.
//
// Bars: a signature nn/2^dd makes bars of nn beats of 4/2^dd quarter notes;
// 4/4 before the first.  A signature starts a new bar where it stands, also
// inside a bar.  One whose beat is not a whole number of ticks, or whose
// numerator is 0, is not taken.  Bars and beats count from 1, the ticks of a
// beat from 0.
#pragma once

#include <cstdint>
#include <vector>

namespace trovink::song {

// A place in bars.
struct Place {
  std::int64_t bar = 0;
  std::int64_t beat = 0;
  std::int64_t tick = 0;
};

class Timeline {
 public:
  // The division of the file, as the header's two bytes (0 to 65535).
  explicit Timeline(std::uint32_t division = 0);

  // The events, at their absolute ticks (a negative tick is not taken).
  void add_tempo(std::int64_t tick, std::uint32_t us_per_quarter);
  void add_signature(std::int64_t tick, int numerator, int denominator_power);

  // The clock time of `tick` in whole milliseconds; false where there is
  // none (a negative tick, a division of 0, 0 ticks per frame).
  bool clock(std::int64_t tick, std::int64_t& ms) const;
  // The first tick whose clock time is `ms` or later (clock()'s inverse);
  // false where clock() has none.
  bool tick_at(std::int64_t ms, std::int64_t& tick) const;
  // The place of `tick`; false where there is none (a negative tick, a
  // division of 0, an SMPTE division).
  bool place(std::int64_t tick, Place& out) const;

  // What the time line holds (the summary's figures).
  struct Tempo {
    std::int64_t tick;
    std::uint32_t us;
    std::uint64_t sum = 0;  // us-ticks from 0 to its tick
  };
  struct Signature {
    std::int64_t tick;
    int numerator, power;
    std::int64_t bar = 1;        // the bar it begins
    std::int64_t beat_ticks = 0;  // 0: not taken
  };
  const std::vector<Tempo>& tempos() const { return tempos_; }
  const std::vector<Signature>& signatures() const { return signatures_; }
  bool smpte() const { return smpte_; }
  std::uint32_t division() const { return division_; }

 private:
  std::vector<Tempo> tempos_;
  // Both begin with the defaults at tick 0.
  std::vector<Signature> signatures_;  // the ones taken
  std::uint32_t division_ = 0;
  bool smpte_ = false;
  // Where the last look found its tempo and signature: the next is mostly
  // at the same place or just after it.
  mutable std::size_t tempo_at_ = 0, signature_at_ = 0;
  std::uint64_t frame_num_ = 0, frame_den_ = 0;  // SMPTE: ms = tick * num / den
};

}  // namespace trovink::song
