#include "rebuild/round_trip.h"

#include <memory>
#include <stdexcept>

#include "rebuild/like_walk.h"
#include "trovink.h"

namespace trovink::rebuild {

namespace {

// The rebuild's state at each event line, passing over none.
class StateProbe final : public KnownLines {
 public:
  bool pass(const EventState& state, PassedLines&) override {
    if (states.empty() || states.back().line != state.line) states.push_back(state);
    return false;
  }
  std::vector<EventState> states;
};

// The result is a view into s, so s must outlive it; "a\nb" gives "b", and a text without a line
// feed gives an empty view.
std::string_view after_first_line(std::string_view s) {
  const std::size_t i = s.find('\n');
  return i == std::string_view::npos ? std::string_view() : s.substr(i + 1);
}

}  // namespace


Rebuilt rebuild_listing(std::string_view listing, const Options& options) {
  Rebuilt r;
  MemorySource source(listing);
  StringSink out, err;
  Options o = options;
  o.messages = &r.from_table;
  r.outcome = rebuild(o, "song.txt", source, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  if (options.messages != nullptr) options.messages->insert(options.messages->end(), r.from_table.begin(), r.from_table.end());
  if (const std::string wrong = untabled_messages(r.messages, r.from_table); !wrong.empty()) throw std::logic_error(wrong);
  return r;
}

std::string untabled_messages(std::string_view diagnostics, const std::vector<Message>& messages) {
  std::string made;
  for (const Message& m : messages) made += render(m, Language::english);
  if (made == diagnostics) return {};
  std::size_t i = 0;
  while (i < made.size() && i < diagnostics.size() && made[i] == diagnostics[i]) ++i;
  const std::size_t from = diagnostics.rfind('\n', i == 0 ? 0 : i - 1);
  const std::size_t begin = from == std::string_view::npos || i == 0 ? 0 : from + 1;
  const std::size_t end = diagnostics.find('\n', begin);
  return "a message not from the table: " +
         std::string(diagnostics.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

std::string round_trip_failure(std::string_view midi, bool total_time, bool exact, const Options& options) {
  const std::string first = list(midi, total_time);
  const Rebuilt r = rebuild_listing(first, options);
  // text_taken_short comes with an error exit, so known exceptions must be tested in this branch
  // too.
  if (r.outcome.exit_code != 0) {
    // Total time: a delta of 2^28 or more (a damaged file's) is an error.
    if (total_time && r.messages.find("a delta time is below 2^28") != std::string::npos) return {};
    if (known_exception(r.outcome)) return {};
    return "the rebuild stopped: " + r.messages;
  }
  // Identical bytes settle an exact check without a second listing.
  if (exact && r.file == midi) return {};
  if (known_exception(r.outcome)) return {};
  const std::string second = list(r.file, total_time);
  if (after_first_line(second) != after_first_line(first)) {
    // Where they part.
    std::string_view a = after_first_line(first), b = after_first_line(second);
    // Ends at the first differing byte, or at the shorter length when one listing begins the
    // other.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const std::size_t from = a.rfind('\n', i) == std::string_view::npos ? 0 : a.rfind('\n', i) + 1;
    return "the listings part at byte " + std::to_string(i) + ":\n  read:    " +
           std::string(a.substr(from, std::min<std::size_t>(160, a.size() - from))) + "\n  rebuilt: " +
           std::string(b.substr(from, std::min<std::size_t>(160, b.size() > from ? b.size() - from : 0))) +
           "\n  messages: " + r.messages;
  }
  if (exact) return "the file differs, its listing does not: " + r.messages;
  return {};
}

std::string walk_failure(std::string_view midi, bool total_time) {
  const like::Walk walk(midi);
  if (!walk.plain()) return {};
  const std::string listing = list(midi, total_time);
  LineVectors map;
  StateProbe probe;
  Options options;
  options.line_map = &map;
  options.known = &probe;
  MemorySource source(listing);
  StringSink out, err;
  const Outcome outcome = rebuild(options, "song.txt", source, out, err);
  if (outcome.exit_code != 0 || out.text != midi) return "the rebuild of a plain file's listing is not the file: " + err.text;
  if (map.start.size() != walk.lines() + 1)
    return "the walk has " + std::to_string(walk.lines()) + " lines, the listing " + std::to_string(map.start.size() - 1);
  like::WalkState s;
  like::WalkLine line;
  std::size_t next_state = 0, lengths = 0;
  for (std::uint64_t k = 0; k < walk.lines(); ++k) {
    const like::WalkState before = s;
    if (!walk.next(s, line)) return "the walk ends at line " + std::to_string(k + 1);
    const std::uint64_t end = k + 1 < map.start.size() ? map.start[k + 1] : out.text.size();
    const std::string at = "line " + std::to_string(k + 1) + ": ";
    if (line.start != map.start[k] || line.start + line.size != end || line.track != map.track[k])
      return at + "the walk has bytes " + std::to_string(line.start) + " to " + std::to_string(line.start + line.size) +
             " in track " + std::to_string(line.track) + ", the rebuild " + std::to_string(map.start[k]) + " to " +
             std::to_string(end) + " in track " + std::to_string(map.track[k]);
    if (line.track_header && (lengths == map.lengths.size() || map.lengths[lengths++] != line.start + 4))
      return at + "the track's length field is not where the walk says";
    if (!line.event) continue;
    while (next_state < probe.states.size() && probe.states[next_state].line < k + 1) ++next_state;
    if (next_state == probe.states.size() || probe.states[next_state].line != k + 1) return at + "no state of the rebuild";
    const EventState& r = probe.states[next_state];
    if (!r.in_track || r.past_last || r.end_of_input || r.ended_track || r.hidden_fill || r.track != before.track ||
        r.declared != before.declared || r.running_status != before.running_status ||
        r.channel_status != before.channel_status || r.total != before.total || r.file_size != line.start)
      return at + "the rebuild's state is not the walk's";
  }
  if (lengths != map.lengths.size()) return "more length fields than track headers";
  return {};
}

}  // namespace trovink::rebuild
