#include "song/song.h"

#include <algorithm>

namespace trovink::song {

namespace {

// `value` (0 or more) with at least `digits` digits, zeros in front.
// Written in place, with no copy (a library copy of a few bytes cost more
// than the digits).
char* padded(char* out, std::int64_t value, int digits) {
  auto v = static_cast<std::uint64_t>(value);
  int n = 1;
  for (std::uint64_t x = v; x >= 10; x /= 10) ++n;
  char* const end = out + std::max(n, digits);
  char* q = end;
  do {
    *--q = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (q != out) *--q = '0';
  return end;
}

// Two and three digits of a value below 100 and 1000.
char* two(char* o, unsigned v) {
  o[0] = static_cast<char>('0' + v / 10);
  o[1] = static_cast<char>('0' + v % 10);
  return o + 2;
}
char* three(char* o, unsigned v) {
  o[0] = static_cast<char>('0' + v / 100);
  return two(o + 1, v % 100);
}

}  // namespace

std::size_t bar_text(const Place& place, char* out) {
  char* o = padded(out, place.bar, 1);
  *o++ = ':';
  o = place.beat < 100 ? two(o, static_cast<unsigned>(place.beat)) : padded(o, place.beat, 2);
  *o++ = ':';
  o = place.tick < 1000 ? three(o, static_cast<unsigned>(place.tick)) : padded(o, place.tick, 3);
  return static_cast<std::size_t>(o - out);
}

std::size_t clock_text(std::int64_t ms, char* out) {
  char* o = padded(out, ms / 3600000, 1);
  auto rest = static_cast<unsigned>(ms % 3600000);
  *o++ = ':';
  o = two(o, rest / 60000);
  rest %= 60000;
  *o++ = ':';
  o = two(o, rest / 1000);
  *o++ = '.';
  o = three(o, rest % 1000);
  return static_cast<std::size_t>(o - out);
}

void Song::begin() { *this = Song(); }

Timeline& Song::timeline_for(std::size_t track_index) {
  const std::size_t i = per_track_ ? track_index : 0;
  if (timelines_.size() <= i) {
    timelines_.resize(i + 1, Timeline(division_));
    latest_.resize(i + 1, -1);
  }
  return timelines_[i];
}

void Song::columns(std::size_t track_index, std::int64_t tick, ColumnTexts& out) const {
  const Timeline& t = timeline(track_index);
  Place place;
  std::int64_t ms;
  out.bars_size = t.place(tick, place) ? bar_text(place, out.bars) : 0;
  out.clock_size = t.clock(tick, ms) ? clock_text(ms, out.clock) : 0;
}

void Song::widen(const EventLine& e) {
  // Events of one tick, most of a track's, take one look.
  if (widened_ && e.tick == widened_tick_ && e.track_index == widened_index_ && !changed_) return;
  widened_ = true;
  changed_ = false;
  widened_tick_ = e.tick;
  widened_index_ = e.track_index;
  // The widths without the texts: "B:BB:TTT" and "H:MM:SS.mmm".
  const auto digits = [](std::int64_t v) {
    std::size_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
  };
  const Timeline& t = timeline(e.track_index);
  Place place;
  std::int64_t ms;
  if (t.place(e.tick, place))
    bars_width_ = std::max(bars_width_, digits(place.bar) + std::max<std::size_t>(2, digits(place.beat)) +
                                            std::max<std::size_t>(3, digits(place.tick)) + 2);
  if (t.clock(e.tick, ms)) clock_width_ = std::max(clock_width_, digits(ms / 3600000) + 10);
}

void Song::take(const EventLine& e, std::int64_t format, std::uint32_t division) {
  if (!started_ && (e.role == Role::track_header || e.role == Role::event || e.role == Role::event_more)) {
    started_ = true;
    division_ = division;
    per_track_ = format == 2;
    none_ = Timeline(division_);
  }
  if (e.role != Role::event && e.role != Role::event_more) return;
  Timeline& t = timeline_for(e.track_index);
  std::int64_t& latest = latest_[per_track_ ? e.track_index : 0];
  if (e.tempo != 0) {
    // Events already timed after it were timed without it.
    if (e.tick < latest || e.role == Role::event_more) settled_ = false;
    t.add_tempo(e.tick, e.tempo);
    changed_ = true;
  }
  if (e.numerator >= 0) {
    // So were those at its tick, unless they stood at the start of a bar.
    Place before;
    if (e.tick < latest || e.role == Role::event_more ||
        (e.tick == latest && t.place(e.tick, before) && (before.beat != 1 || before.tick != 0)))
      settled_ = false;
    t.add_signature(e.tick, e.numerator, e.power);
    changed_ = true;
  }
  if (e.role == Role::event) latest = std::max<std::int64_t>(latest, e.tick);
}

bool Song::take_widths() {
  bars_width_ = clock_width_ = 0;
  for (const Timeline& t : timelines_)
    for (const Timeline::Signature& s : t.signatures())
      if (!t.smpte() && (s.numerator > 99 || s.beat_ticks > 1000)) return false;
  for (std::size_t i = 0; i < timelines_.size(); ++i) {
    if (latest_[i] < 0) continue;
    EventLine e;
    e.role = Role::event;
    e.track_index = i;  // (per track, or the one time line)
    e.tick = static_cast<std::int32_t>(latest_[i]);
    widened_ = false;
    widen(e);
  }
  return true;
}

void Song::begin_measure() {
  bars_width_ = clock_width_ = 0;
  widened_ = false;
}

void Song::measure(const EventLine& e) {
  if (e.role == Role::event) widen(e);
}

}  // namespace trovink::song
