// The messages: notes, warnings and errors, in one format.
#include "rebuild/run.h"

namespace trovink::rebuild::detail {

void Rebuild::fail_at(std::uint64_t line, std::uint64_t column, std::string message) {
  throw ListingError{line, column, std::move(message)};
}

void Rebuild::message(std::uint64_t line, std::uint64_t column, const char* kind, const std::string& text) {
  std::string m = "trovink-midi: ";
  m.append(name_);
  if (line != 0) {  // a message with no place in the listing has none
    m += ':';
    m += std::to_string(line);
    m += ':';
    m += std::to_string(column);
  }
  m += ": ";
  m += kind;
  m += ": ";
  m += text;
  m += '\n';
  diagnostics_.write(m.data(), m.size());
}

void Rebuild::fill_note(std::uint64_t line, std::uint64_t column, const std::string& text) {
  if (options_.strict) {
    const std::size_t how = text.rfind(": ");
    fail_at(line, column, text.substr(0, how) + ": the listing does not carry it (--strict)");
  }
  note(line, column, text);
}

void Rebuild::value_note(std::uint64_t line, std::uint64_t column, const std::string& text) {
  if (options_.strict) fail_at(line, column, text + " (--strict)");
  if (changed_line(in_.line())) fail_at(line, column, text + ", on a line that was edited");
  note(line, column, text + ": written as listed");
}

void Rebuild::data_byte_note(std::uint64_t line, std::uint64_t column, std::int64_t v, const char* where) {
  if (v < 0x80) return;
  value_note(line, column,
             "the data byte " + hex_text(static_cast<std::uint32_t>(v)) + " is 80 or more, a status byte inside " +
                 where);
}

void Rebuild::note(std::uint64_t line, std::uint64_t column, const std::string& text) {
  message(line, column, "note", text);
  ++outcome.notes;
}

void Rebuild::hidden_note(std::uint64_t count, const char* what) {
  const bool delta = std::strcmp(what, "of a delta time") == 0;
  fill_note(track_line_, track_column_,
            "track " + std::to_string(track_number_) + " ends inside an event: the " + std::to_string(count) +
                " bytes " + what + " read before its end are not in the listing" +
                (delta ? " (an End of Track line taken out, unless the file was damaged so)" : "") +
                ", written as filler");
}

}  // namespace trovink::rebuild::detail
