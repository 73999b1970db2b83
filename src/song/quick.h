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
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "form/numbers.h"
#include "song/events.h"

namespace trovink::song {

// What QuickReader::channel_line matches a line against: the channel words
// as eight bytes (the first in the lowest), and their kinds ("-----", the
// running status's, first).
namespace quick {

struct ChannelWord {
  std::uint64_t bytes;  // ~0: none
  Kind kind;
};
constexpr std::uint64_t word5(const char (&s)[6]) {
  std::uint64_t w = 0;
  for (int k = 4; k >= 0; --k) w = w << 8 | static_cast<unsigned char>(s[k]);
  return w;
}
inline constexpr std::uint64_t kRunningWord = word5("-----");
// By the low four bits of the word's fourth byte, which tell them apart.
inline constexpr struct ChannelWords {
  ChannelWord by[16];
  constexpr ChannelWords() : by() {
    const ChannelWord words[] = {
        {kRunningWord, Kind::none},      {word5("nt_on"), Kind::note},    {word5("n_off"), Kind::note},
        {word5("after"), Kind::note},    {word5("contc"), Kind::control}, {word5("c_prs"), Kind::pressure},
        {word5("progc"), Kind::program}, {word5("pitch"), Kind::bend},
    };
    for (ChannelWord& w : by) w = {~std::uint64_t{0}, Kind::none};
    for (const ChannelWord& w : words) by[(w.bytes >> 24) & 15] = w;
  }
} kChannelWords{};

// Eight bytes from `p`, the first in the lowest.
inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t r = 0;
    for (int k = 0; k < 8; ++k) r = r << 8 | ((w >> (8 * k)) & 0xFF);
    w = r;
  }
  return w;
}


}  // namespace quick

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

  // read() for the commonest line, a channel event's first line as trovink
  // writes it, "%9ld ch=%x " with a time of spaces and digits: true, with
  // what read() takes of it (the event's tick, kind and channel) taken,
  // where the line is one; false, with nothing taken, for any other line,
  // which read() then takes.  No EventLine is set: the event's tick and
  // track are tick() and track_index().  channel_line<false> takes its
  // tick alone, for a reader whose lines' kinds and channels count for
  // nothing (the time columns without a selection): the kinds and channels
  // that read() tells of the lines after it are then of no use.
  template <bool kKinds = true>
  bool channel_line(const unsigned char* p, std::size_t n) {
    if (n < 16 || p[0] != ' ' || p[9] != ' ' || p[10] != 'c' || p[11] != 'h' || p[12] != '=' || p[14] != ' ')
      return false;
    const int channel = form::hex_digit(p[13]);
    if (channel < 0) return false;
    // Bytes 1 to 8: spaces, then one digit or more, read eight at once
    // (the first in the lowest byte).
    const std::uint64_t w = quick::load8(p + 1);
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t spaces = w ^ 0x2020202020202020ull;
    if (spaces == 0 || (w & kHigh) != 0) return false;
    const std::uint64_t from = ~std::uint64_t{0} << (std::countr_zero(spaces) & ~7);  // the first digit on
    // '0' to '9': 0x30 and up, below 0x3A.
    const std::uint64_t digit = (w + 0x5050505050505050ull) & ~(w + 0x4646464646464646ull) & kHigh;
    if ((digit & from) != (kHigh & from)) return false;
    // The value: the digits, the spaces as zeros, the first the highest;
    // most times have three digits or fewer.
    std::uint64_t v = (w & from) - (0x3030303030303030ull & from);
    std::uint32_t time;
    if ((v & 0xFFFFFFFFFFull) == 0) {
      time = static_cast<std::uint32_t>((v >> 40 & 0xFF) * 100 + (v >> 48 & 0xFF) * 10 + (v >> 56));
    } else {
      v = (v * 2561) >> 8;
      v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
      time = static_cast<std::uint32_t>(((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
    }
    total_tick_ = total_ ? time : total_tick_ + time;
    tick_ = static_cast<std::int32_t>(total_tick_);
    if constexpr (!kKinds) return true;
    channel_ = static_cast<std::int8_t>(channel);
    meta_type_ = -1;
    if (n >= 20) {
      // The word's five bytes, and the one channel word they may be.
      const std::uint64_t word = (n >= 23 ? quick::load8(p + 15) : quick::load8(p + n - 8) >> (8 * (23 - n))) & 0xFFFFFFFFFFull;
      const quick::ChannelWord& c = quick::kChannelWords.by[p[18] & 15];
      const Kind kind = word == c.bytes ? c.kind : Kind::none;
      kind_ = word == quick::kRunningWord ? running_ : kind;
      running_ = kind_;
    } else {
      kind_ = running_ = Kind::none;
    }
    return true;
  }
  std::int32_t tick() const { return tick_; }
  // The kind of a channel status by its word, five bytes (a running
  // status's word "-----" by `running`).
  static Kind channel_kind(const unsigned char* w, Kind running) {
    switch (w[0]) {
      case 'n':
        return same5(w, "nt_on") || same5(w, "n_off") ? Kind::note : Kind::none;
      case 'a':
        return same5(w, "after") ? Kind::note : Kind::none;
      case 'c':
        return same5(w, "contc") ? Kind::control : same5(w, "c_prs") ? Kind::pressure : Kind::none;
      case 'p':
        return same5(w, "progc") ? Kind::program : same5(w, "pitch") ? Kind::bend : Kind::none;
      case '-':
        return same5(w, "-----") ? running : Kind::none;
      default:
        return Kind::none;
    }
  }
  // Whether the five bytes at `w` are those of `s`.
  static bool same5(const unsigned char* w, const char (&s)[6]) {
    std::uint32_t a, b;
    std::memcpy(&a, w, 4);
    std::memcpy(&b, s, 4);
    return a == b && w[4] == static_cast<unsigned char>(s[4]);
  }
  std::size_t track_index() const { return track_index_; }

  // What the reader knows of the lines read so far (its words aside): a
  // reader set to it reads the lines after them as this one would.
  struct State {
    bool in_header = true, total = false, any_track = false;
    Kind running = Kind::none, kind = Kind::none;
    std::int8_t channel = -1;
    std::int32_t meta_type = -1, tick = 0;
    std::uint32_t division = 0, total_tick = 0;
    std::int64_t format = 1, track = -1;
    std::size_t track_index = 0;
  };
  State state() const {
    return {in_header_, total_, any_track_, running_, kind_, channel_, meta_type_, tick_,
            division_, total_tick_, format_, track_, track_index_};
  }
  void set(const State& s) {
    in_header_ = s.in_header;
    total_ = s.total;
    any_track_ = s.any_track;
    running_ = s.running;
    kind_ = s.kind;
    channel_ = s.channel;
    meta_type_ = s.meta_type;
    tick_ = s.tick;
    division_ = s.division;
    total_tick_ = s.total_tick;
    format_ = s.format;
    track_ = s.track;
    track_index_ = s.track_index;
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
