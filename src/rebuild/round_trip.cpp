#include "rebuild/round_trip.h"

#include <memory>
#include <stdexcept>

#include "trovink.h"

namespace trovink::rebuild {

namespace {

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
  if (r.outcome.exit_code != 0) {
    // Total time: a delta of 2^28 or more (a damaged file's) is an error.
    if (total_time && r.messages.find("a delta time is below 2^28") != std::string::npos) return {};
    if (known_exception(r.outcome)) return {};
    return "the rebuild stopped: " + r.messages;
  }
  if (exact && r.file == midi) return {};
  if (known_exception(r.outcome)) return {};
  const std::string second = list(r.file, total_time);
  if (after_first_line(second) != after_first_line(first)) {
    // Where they part.
    std::string_view a = after_first_line(first), b = after_first_line(second);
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

}  // namespace trovink::rebuild
