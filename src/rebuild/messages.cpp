// The messages: notes, warnings and errors, in one format, their texts
// from one table (rebuild/messages.h).
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::fail_at(std::uint64_t line, std::uint64_t column, Phrase message) {
  throw ListingError{line, column, std::move(message)};
}

void Rebuild::message(std::uint64_t line, std::uint64_t column, Kind kind, Phrase text) {
  Message m{std::string(name_), line, column, kind, std::move(text)};
  const std::string shown = render(m, Language::english);
  diagnostics_.write(shown.data(), shown.size());
  if (options_.messages != nullptr) options_.messages->push_back(std::move(m));
}

void Rebuild::fill_note(std::uint64_t line, std::uint64_t column, Phrase what, Phrase how) {
  if (options_.strict) fail_at(line, column, Phrase(Text::not_carried, {std::move(what)}));
  note(line, column, Phrase(Text::fill, {std::move(what), std::move(how)}));
}

void Rebuild::value_note(std::uint64_t line, std::uint64_t column, Phrase text) {
  if (options_.strict) fail_at(line, column, Phrase(Text::strict, {std::move(text)}));
  if (changed_line(in_.line())) fail_at(line, column, Phrase(Text::on_edited_line, {std::move(text)}));
  note(line, column, Phrase(Text::written_as_listed, {std::move(text)}));
}

void Rebuild::data_byte_note(std::uint64_t line, std::uint64_t column, std::int64_t v, Text where) {
  if (v < 0x80) return;
  value_note(line, column, Phrase(Text::status_byte_inside, {Slot::hex(static_cast<std::uint32_t>(v)), where}));
}

void Rebuild::note(std::uint64_t line, std::uint64_t column, Phrase text) {
  message(line, column, Kind::note, std::move(text));
  ++outcome.notes;
}

void Rebuild::hidden_note(std::uint64_t count, Text what) {
  fill_note(track_line_, track_column_, Phrase(Text::track_ends_inside_event, {track_number_}),
            what == Text::of_delta_time ? Phrase(Text::hidden_delta_bytes, {count})
                                        : Phrase(Text::hidden_bytes, {count, what}));
}

}  // namespace trovink::rebuild::detail
