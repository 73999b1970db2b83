// The time column of an event's line: "%9ld " with the delta time, or with
// the total time, the sum of the track's deltas so far (modulo 2^32, read as
// a signed long).  Every event has one, so both take a fixed-size store for
// their common values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/writer.h"
#include "text/widths.h"

namespace trovink::TROVINK_NS::time_column {

// "%9ld " of the times 0 to 999, the commonest deltas by far.
consteval Piece small_time(int t) {
  char s[10] = {};
  detail::decimal_text(s, static_cast<std::uint32_t>(t), 9);
  s[9] = ' ';
  return Piece(std::string_view(s, 10));
}
inline constexpr std::array<Piece, 1000> kSmallTimes = []() consteval {
  std::array<Piece, 1000> t{};
  for (int i = 0; i < 1000; ++i) t[static_cast<std::size_t>(i)] = small_time(i);
  return t;
}();

// The delta time column; also any time the total's split below cannot serve.
template <typename Out>  // Writer or Writer::Cursor
inline void print_delta(Out& out, ULong time) {
  if (time < kSmallTimes.size()) {
    out.piece(kSmallTimes[time], uniform_size(kSmallTimes));
  } else {
    out.dec(wrap_long(time), 9);
    out.lit(" ");
  }
}

// "0000" to "9999", four digits in the low four bytes, the first lowest.
struct FourDigits {
  std::uint32_t digits[10000];
};
inline constexpr FourDigits kFourDigits = []() consteval {
  FourDigits t{};
  for (std::uint32_t i = 0; i < 10000; ++i) {
    char s[4] = {};
    detail::decimal_text(s, i, 4, '0');
    t.digits[i] = static_cast<std::uint32_t>(detail::text_bits<4>(s));
  }
  return t;
}();

// The total time column.  The total of a track is kept split as its last
// four digits and the rest, whose text is made again only when the rest
// changes: each line then costs one load from a table of four digits and two
// stores, where nine digits made from the total on each line (the writer's
// dec) made total time 15 to 30% slower than delta time.  The split
// serves while the rest is 1 to 99999 (the total 10000 to 999999999, nine
// columns); any other total (a track's first ones, and from 10^9 up,
// negative ones among them) is printed as a delta is.
class Total {
 public:
  // Adds the event's delta to the total and prints the column.
  template <typename Out>  // Writer or Writer::Cursor
  void print_next(Out& out, ULong delta) {
    low_ += delta;
    if (low_ >= 10000) [[unlikely]] {
      *this = split(*this);
      if (low_ == kNoSplit) {
        print_delta(out, base_);
        return;
      }
    }
    const std::uint64_t digits = kFourDigits.digits[low_];
    out.block(high_text_ | digits << 40, static_cast<std::uint16_t>(digits >> 24 | ' ' << 8), 10);
  }

 private:
  // The total split afresh; where the split cannot serve, base_ holds the
  // total and low_ kNoSplit, so that the next line comes here too.  Taken
  // and given back by value, so that the track loop keeps the total in
  // registers (a call that took its address would keep it in memory).
  [[gnu::noinline]] static Total split(Total t) {
    const auto total = static_cast<ULong>(t.base_ + t.low_);  // modulo 2^32
    const std::uint32_t high = total / 10000;
    if (high == 0 || high > 99999) {
      t.base_ = total;
      t.low_ = kNoSplit;
      return t;
    }
    t.low_ = total % 10000;
    t.base_ = total - static_cast<ULong>(t.low_);
    char text[10] = {};  // "%5ld" of the rest, below 100000
    detail::decimal_text(text, high, 5);
    t.high_text_ = detail::text_bits<5>(text);
    return t;
  }

  // 2^40: at or above 10000, and a multiple of 2^32, so that it leaves the
  // total modulo 2^32 as it is.
  static constexpr std::uint64_t kNoSplit = std::uint64_t{1} << 40;

  // The total is base_ + low_ modulo 2^32.  While the split serves, base_ is
  // the rest times 10000 and low_ is below 10000.
  ULong base_ = 0;
  std::uint64_t low_ = kNoSplit;
  std::uint64_t high_text_ = 0;  // the first five columns of the total
};

}  // namespace trovink::TROVINK_NS::time_column
