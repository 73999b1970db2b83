#include "song/timeline.h"

#include <algorithm>

namespace trovink::song {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;

// The last of `items` (sorted by tick) at or before `tick`; items[0] is at 0.
template <typename T>
std::size_t last_at(const std::vector<T>& items, std::int64_t tick) {
  const auto it = std::upper_bound(items.begin(), items.end(), tick,
                                   [](std::int64_t t, const T& item) { return t < item.tick; });
  return static_cast<std::size_t>(it - items.begin()) - 1;
}

// The same, looked for first where the last look found it.
template <typename T>
std::size_t last_at(const std::vector<T>& items, std::int64_t tick, std::size_t& hint) {
  std::size_t i = hint < items.size() ? hint : 0;
  if (items[i].tick <= tick && (i + 1 == items.size() || tick < items[i + 1].tick)) return i;
  if (i + 2 <= items.size() && items[i + 1].tick <= tick && (i + 2 == items.size() || tick < items[i + 2].tick))
    return hint = i + 1;
  return hint = last_at(items, tick);
}

// Puts `item` after every one of its tick or before; returns its index.
template <typename T>
std::size_t insert(std::vector<T>& items, const T& item) {
  const std::size_t i = last_at(items, item.tick) + 1;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), item);
  return i;
}

}  // namespace

Timeline::Timeline(std::uint32_t division) : division_(division & 0xFFFF) {
  const auto high = static_cast<std::int8_t>(static_cast<std::uint8_t>(division_ >> 8));
  smpte_ = high < 0;
  if (smpte_) {
    const auto fps = static_cast<std::uint64_t>(-int{high});
    const std::uint64_t per_frame = division_ & 0xFF;
    frame_num_ = fps == 29 ? 1001 : 1000;
    frame_den_ = (fps == 29 ? 30 : fps) * per_frame;
  }
  tempos_.push_back({0, kDefaultTempo, 0});
  signatures_.push_back({0, 4, 2, 1, smpte_ ? 0 : std::int64_t{division_}});
}

void Timeline::add_tempo(std::int64_t tick, std::uint32_t us_per_quarter) {
  if (tick < 0 || us_per_quarter == 0) return;
  for (std::size_t i = insert(tempos_, Tempo{tick, us_per_quarter}); i < tempos_.size(); ++i) {
    const Tempo& before = tempos_[i - 1];
    tempos_[i].sum = before.sum + std::uint64_t{before.us} * static_cast<std::uint64_t>(tempos_[i].tick - before.tick);
  }
}

void Timeline::add_signature(std::int64_t tick, int numerator, int denominator_power) {
  // Only a signature whose beat is a whole number of ticks.
  const std::uint64_t quarter4 = std::uint64_t{smpte_ ? 0 : division_} * 4;
  if (tick < 0 || numerator <= 0 || denominator_power < 0 || denominator_power > 31 || quarter4 == 0 ||
      quarter4 % (std::uint64_t{1} << denominator_power) != 0)
    return;
  Signature s{tick, numerator, denominator_power};
  s.beat_ticks = static_cast<std::int64_t>(quarter4 >> denominator_power);
  for (std::size_t i = insert(signatures_, s); i < signatures_.size(); ++i) {
    const Signature& before = signatures_[i - 1];
    const std::int64_t bar_ticks = before.numerator * before.beat_ticks;
    signatures_[i].bar = before.bar + (signatures_[i].tick - before.tick + bar_ticks - 1) / bar_ticks;
  }
}

bool Timeline::clock(std::int64_t tick, std::int64_t& ms) const {
  if (tick < 0) return false;
  if (smpte_) {
    if (frame_den_ == 0) return false;
    ms = static_cast<std::int64_t>(static_cast<std::uint64_t>(tick) * frame_num_ / frame_den_);
    return true;
  }
  if (division_ == 0) return false;
  const Tempo& t = tempos_[last_at(tempos_, tick, tempo_at_)];
  const std::uint64_t us_ticks = t.sum + std::uint64_t{t.us} * static_cast<std::uint64_t>(tick - t.tick);
  ms = static_cast<std::int64_t>(us_ticks / (std::uint64_t{division_} * 1000));
  return true;
}

bool Timeline::tick_at(std::int64_t ms, std::int64_t& tick) const {
  if (ms <= 0) {
    tick = 0;
    return smpte_ ? frame_den_ != 0 : division_ != 0;
  }
  const auto m = static_cast<std::uint64_t>(ms);
  if (smpte_) {
    if (frame_den_ == 0) return false;
    tick = static_cast<std::int64_t>((m * frame_den_ + frame_num_ - 1) / frame_num_);
    return true;
  }
  if (division_ == 0) return false;
  // The tempo in force where the sum reaches the microsecond-ticks of `ms`.
  const std::uint64_t target = m * division_ * 1000;
  const auto it = std::upper_bound(tempos_.begin(), tempos_.end(), target,
                                   [](std::uint64_t v, const Tempo& t) { return v < t.sum; });
  const Tempo& t = *(it - 1);
  tick = t.tick + static_cast<std::int64_t>((target - t.sum + t.us - 1) / t.us);
  return true;
}

bool Timeline::place(std::int64_t tick, Place& out) const {
  if (tick < 0 || smpte_ || division_ == 0) return false;
  const Signature& s = signatures_[last_at(signatures_, tick, signature_at_)];
  const std::int64_t bar_ticks = s.numerator * s.beat_ticks;
  const std::int64_t d = tick - s.tick;
  if (d <= UINT32_MAX && bar_ticks <= UINT32_MAX) {
    // (the same in 32 bits, where the divisions cost less)
    const auto d32 = static_cast<std::uint32_t>(d), bar32 = static_cast<std::uint32_t>(bar_ticks);
    const auto beat32 = static_cast<std::uint32_t>(s.beat_ticks);
    const std::uint32_t within = d32 % bar32;
    out.bar = s.bar + d32 / bar32;
    out.beat = within / beat32 + 1;
    out.tick = within % beat32;
    return true;
  }
  out.bar = s.bar + d / bar_ticks;
  const std::int64_t within = d % bar_ticks;
  out.beat = within / s.beat_ticks + 1;
  out.tick = within % s.beat_ticks;
  return true;
}

}  // namespace trovink::song
