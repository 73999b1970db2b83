#include "song/selection.h"

#include <charconv>

namespace trovink::song {

namespace {

constexpr std::string_view kKinds[] = {"note",      "control", "program", "pressure", "bend",
                                       "exclusive", "meta",    "text",    "tempo",    "system"};
enum : std::uint32_t {
  kNote = 1u << 0,
  kControl = 1u << 1,
  kProgram = 1u << 2,
  kPressure = 1u << 3,
  kBend = 1u << 4,
  kExclusive = 1u << 5,
  kMeta = 1u << 6,
  kText = 1u << 7,
  kTempo = 1u << 8,
  kSystem = 1u << 9,
};

bool number(std::string_view s, std::int64_t& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size() && s[0] != '-' && s[0] != '+';
}

}  // namespace

bool Selection::in(const std::vector<Range>& ranges, std::int64_t v) {
  for (const Range& r : ranges)
    if (v >= r.low && v <= r.high) return true;
  return false;
}

bool Selection::take(std::string_view arg, bool& bad) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = arg.substr(0, eq + 1);
  std::vector<Range>* ranges = nullptr;
  std::int64_t low = 0, high = 0;
  if (name == "--channel=") {
    ranges = &channels_;
    high = 15;
  } else if (name == "--track=") {
    ranges = &tracks_;
    high = INT64_MAX;
  } else if (name == "--bar=") {
    ranges = &bars_;
    low = 1;
    high = INT64_MAX;
  } else if (name != "--kind=") {
    return false;
  }
  bad = false;
  std::string_view list = arg.substr(eq + 1);
  if (list.empty()) bad = true;
  while (!bad) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (ranges == nullptr) {
      std::size_t k = 0;
      while (k < std::size(kKinds) && kKinds[k] != item) ++k;
      if (k == std::size(kKinds))
        bad = true;
      else
        kinds_ |= 1u << k;
    } else {
      const std::size_t dash = item.find('-');
      Range r{};
      if (!number(item.substr(0, dash), r.low) ||
          !number(dash == std::string_view::npos ? item : item.substr(dash + 1), r.high) || r.low > r.high ||
          r.low < low || r.high > high)
        bad = true;
      else
        ranges->push_back(r);
    }
    if (comma == std::string_view::npos) break;
    list = list.substr(comma + 1);
  }
  if (bad) return true;
  shown_.emplace_back(arg);
  line_ = "selection=";
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (i != 0) line_ += ' ';
    line_ += shown_[i];
  }
  return true;
}

bool Selection::keeps(const EventLine& e, const Place* place) const {
  if (!channels_.empty() && (e.channel < 0 || !in(channels_, e.channel))) return false;
  if (!tracks_.empty() && (e.track < 0 || !in(tracks_, e.track))) return false;
  if (!bars_.empty() && (place == nullptr || !in(bars_, place->bar))) return false;
  if (kinds_ != 0) {
    std::uint32_t is = 0;
    switch (e.kind) {
      case Kind::none: break;
      case Kind::note: is = kNote; break;
      case Kind::control: is = kControl; break;
      case Kind::program: is = kProgram; break;
      case Kind::pressure: is = kPressure; break;
      case Kind::bend: is = kBend; break;
      case Kind::exclusive: is = kExclusive; break;
      case Kind::system: is = kSystem; break;
      case Kind::meta:
        is = kMeta;
        if (e.meta_type >= 1 && e.meta_type <= 8) is |= kText;
        if (e.meta_type == 0x51) is |= kTempo;
        break;
    }
    if ((kinds_ & is) == 0) return false;
  }
  return true;
}

}  // namespace trovink::song
