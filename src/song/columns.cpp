#include "song/columns.h"

#include <algorithm>
#include <climits>

namespace trovink::song {

namespace {

// The last of `items` (sorted by tick, the first at 0) at or before `tick`.
template <typename T>
std::size_t in_force(const std::vector<T>& items, std::int64_t tick) {
  const auto it = std::upper_bound(items.begin(), items.end(), tick,
                                   [](std::int64_t t, const T& item) { return t < item.tick; });
  return static_cast<std::size_t>(it - items.begin()) - 1;
}

// "%*s " of `text`, right-aligned to `width`.
char* column(char* o, std::size_t width, const char* text, std::size_t size) {
  const std::size_t pad = width - std::min(width, size);
  std::memset(o, ' ', pad);
  std::memcpy(o + pad, text, size);
  o[pad + size] = ' ';
  return o + pad + size + 1;
}

}  // namespace

EventColumns::EventColumns(const Song& song, bool bars, bool clock)
    : song_(song),
      bars_(bars),
      clock_(clock),
      blank_((bars ? song.bars_width() + 1 : 0) + (clock ? song.clock_width() + 1 : 0)) {}

std::size_t EventColumns::make(char* o, std::size_t track_index, std::int64_t tick) {
  const Timeline& t = song_.timeline(track_index);
  known_ = true;
  index_ = track_index;
  tick_ = tick;
  timeline_ = &t;
  Place place;
  placed_ = t.place(tick, place);
  clocked_ = t.clock(tick, ms_);
  bar_ = place.bar;
  beat_ = place.beat;
  within_ = place.tick;
  steps_ = tick >= 0 && !t.smpte() && t.division() != 0;
  if (steps_) {
    signature(in_force(t.signatures(), tick));
    tempo(in_force(t.tempos(), tick), tick);
    per_ms_ = std::uint64_t{t.division()} * 1000;
  }
  text();
  copy(o, text_, size_);
  return size_;
}

void EventColumns::signature(std::size_t s) {
  const auto& signatures = timeline_->signatures();
  signature_ = s;
  signature_tick_ = signatures[s].tick;
  signature_bar_ = signatures[s].bar;
  numerator_ = signatures[s].numerator;
  beat_ticks_ = signatures[s].beat_ticks;
  next_signature_ = s + 1 < signatures.size() ? signatures[s + 1].tick : INT64_MAX;
}

void EventColumns::tempo(std::size_t i, std::int64_t tick) {
  const auto& tempos = timeline_->tempos();
  tempo_ = i;
  us_ = tempos[i].us;
  us_ticks_ = tempos[i].sum + us_ * static_cast<std::uint64_t>(tick - tempos[i].tick);
  next_tempo_ = i + 1 < tempos.size() ? tempos[i + 1].tick : INT64_MAX;
}

void EventColumns::place(std::int64_t tick) {
  const std::int64_t bar_ticks = numerator_ * beat_ticks_;
  const std::int64_t d = tick - signature_tick_;
  bar_ = signature_bar_ + d / bar_ticks;
  const std::int64_t within = d % bar_ticks;
  beat_ = within / beat_ticks_ + 1;
  within_ = within % beat_ticks_;
}

std::size_t EventColumns::step(char* o, std::size_t track_index, std::int64_t tick) {
  const std::int64_t d = tick - tick_;
  index_ = track_index;
  tick_ = tick;
  if (tick < next_signature_) {
    within_ += d;
    if (within_ >= beat_ticks_) {
      const std::int64_t beats = within_ / beat_ticks_;
      within_ -= beats * beat_ticks_;
      beat_ += beats;
      if (beat_ > numerator_) {
        const std::int64_t bars = (beat_ - 1) / numerator_;
        bar_ += bars;
        beat_ -= bars * numerator_;
      }
    }
  } else {
    std::size_t s = signature_;
    const auto& signatures = timeline_->signatures();
    while (s + 1 < signatures.size() && signatures[s + 1].tick <= tick) ++s;
    signature(s);
    place(tick);
  }
  if (tick < next_tempo_) {
    us_ticks_ += us_ * static_cast<std::uint64_t>(d);
  } else {
    std::size_t i = tempo_;
    const auto& tempos = timeline_->tempos();
    while (i + 1 < tempos.size() && tempos[i + 1].tick <= tick) ++i;
    tempo(i, tick);
  }
  ms_ = static_cast<std::int64_t>(us_ticks_ / per_ms_);
  if (patchable_ && bar_ >= bar_low_ && bar_ < bar_high_ && numerator_ < 100 && beat_ticks_ <= 1000 &&
      static_cast<std::uint64_t>(ms_ - hour_) < 3600000) {
    patch(o);
  } else {
    text();
    copy(o, text_, size_);
  }
  return size_;
}

void EventColumns::text() {
  char b[32];
  char* o = text_;
  if (bars_) {
    o = column(o, song_.bars_width(), b, placed_ ? bar_text(Place{bar_, beat_, within_}, b) : 0);
    bars_end_ = static_cast<std::size_t>(o - text_) - 1;
  }
  if (clock_) {
    o = column(o, song_.clock_width(), b, clocked_ ? clock_text(ms_, b) : 0);
    clock_end_ = static_cast<std::size_t>(o - text_) - 1;
  }
  size_ = static_cast<std::size_t>(o - text_);
  // (Within a signature of fewer than 100 beats of at most 1000 ticks every
  // beat shows in two digits and its ticks in three.)
  patchable_ = steps_ && numerator_ < 100 && beat_ticks_ <= 1000 && bar_ < 1000000000000000000;
  text_bar_ = bar_;
  bar_low_ = 1;
  bar_digits_ = 1;
  for (; bar_low_ * 10 <= bar_; bar_low_ *= 10) ++bar_digits_;
  bar_high_ = bar_low_ * 10;
  hour_ = ms_ - ms_ % 3600000;
}

void EventColumns::new_bar() {
  auto v = static_cast<std::uint64_t>(bar_);
  for (char* b = text_ + bars_end_ - 7, *const end = b - bar_digits_; b != end; v /= 10) *--b = static_cast<char>('0' + v % 10);
  text_bar_ = bar_;
}

}  // namespace trovink::song
