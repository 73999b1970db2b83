// trovink-midi's messages: one format and one table of their texts.
//
// Every message of the rebuild (rebuild.h, like.h) is one line,
//
//   trovink-midi: NAME[:LINE:COL]: KIND: TEXT
//
// (NAME the listing's name, "-" for standard input; LINE and COL where in
// the listing, left out for a message of no place; KIND note, warning or
// error), and its text is made from an entry of one table
// (rebuild/message_table.cpp) by filling the entry's numbered slots ({1},
// {2}, ...): with numbers, with texts that are the same in every language
// (the listing's own bytes, a system's reason), or with other entries of
// the table ("expected {1}" filled with "a time").  Each entry has its
// English text, which the programs print, and its Japanese text, which the
// page shows: render() makes the line in either language.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovink::rebuild {

enum class Language : std::uint8_t { english, japanese };

// The entries of the table, in its order.
enum class Text : std::uint16_t {
  note,
  warning,
  error,
  found,
  expected,
  end_of_listing,
  end_of_line,
  with_tab,
  fill,
  not_carried,
  strict,
  on_edited_line,
  written_as_listed,
  out_of_range,
  out_of_range_values,
  at_most_8_digits,
  byte_at_most_ff,
  written_in_hex,
  trovink16,
  not_what_they_say,
  converted,
  a_time,
  space_after_time,
  event_line,
  channel_digit,
  space_after_channel,
  channel_kind,
  event_kind,
  x_and_data_byte,
  data_byte,
  c_and_data_byte,
  c_or_running_status_error,
  channel_fields,
  key,
  k_and_key,
  velocity,
  v_and_second_byte,
  p_and_controller,
  controller,
  v_and_value,
  value,
  p_and_program,
  program,
  v_and_pressure,
  pressure,
  bend_byte,
  l_and_least_byte,
  byte,
  m_and_most_byte,
  l_and_length,
  length,
  byte_after_track_end,
  field_after_track_end,
  filename_line,
  end_after_message,
  chunk_id_bytes,
  chunk_size_line,
  chunk_size,
  colon_after_chunk_size,
  chunk_size_byte,
  form_type_line,
  chunk_id_line,
  smf_line,
  header_length_line,
  header_length,
  header_errer,
  format_line,
  format,
  track_count_line,
  track_count,
  division_line,
  division,
  mode_line,
  further_header_bytes,
  hyphens_line,
  track_header,
  track_header_line,
  track_number,
  data_length,
  track_length,
  t_and_meta_type,
  meta_type,
  lx_and_length,
  space_after_length,
  meta_label,
  end_after_end_of_input,
  end_after_track_number,
  time_before,
  time_too_far,
  delta_out_of_range,
  undefined_system,
  written_as_f4,
  c_line_without_f5,
  data_byte_below_80,
  data_byte_follows_status,
  running_without_status,
  running_fields,
  status_not_in_force,
  running_first_byte,
  status_byte_inside,
  in_channel_message,
  in_exclusive,
  l_but_bytes,
  roland_checksum,
  roland_checksum_fixed,
  utf16,
  after_not_midi,
  none_written,
  chunk_size_byte_end,
  chunk_size_differs,
  not_mthd,
  written_as_zeros,
  too_many_header_bytes,
  header_length_differs,
  header_bytes_after_short,
  chunk_id_to_nul,
  after_nul_written_as_00,
  cut_line,
  spaces_trimmed,
  spaces_partly_trimmed,
  end_line_after_empty_meta,
  label_not_type,
  lx_but_bytes,
  lx_past_track_end,
  end_lines_past_data,
  meta_shows_1023,
  other_written_as_00,
  text_to_nul,
  from_nul_written_as_00,
  text_one_short,
  track_ends_inside_event,
  hidden_bytes,
  hidden_delta_bytes,
  of_delta_time,
  of_meta_length,
  of_exclusive_length,
  of_meta_data,
  lengths_differ,
  lengths_differ_longer_numbers,
  beyond_declared,
  file_cut,
  listing_cut,
  cant_read_listing,
  too_large,
  without_like,
  original_one_line,
  header_not_original,
  more_than_4000_lines,
  fewer_than_half,
  original_does_not_rebuild,
  edits_not_carried,
  lost_byte,
  not_utf8,
  cannot_encode,
  selection,
  time_columns,
  keeps_length,
  text_as_bytes,
};

struct Phrase;

// What fills a slot: an entry of the table (with its own slots filled), in
// the message's language, or a text that is the same in every language.
class Slot {
 public:
  Slot(Text text);      // NOLINT: implicit on purpose
  Slot(Phrase phrase);  // NOLINT: implicit on purpose
  // A number, "%d".
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Slot(T number) : verbatim_(std::to_string(number)) {}  // NOLINT: implicit on purpose
  // A text as it is: the listing's own bytes, a system's reason, a name.
  static Slot verbatim(std::string text);
  // A number in hexadecimal, "%x".
  static Slot hex(std::uint32_t v);

  // The entry that fills the slot, or nullptr for a text as it is.
  const Phrase* phrase() const;
  const std::string& text() const { return verbatim_; }

 private:
  Slot() = default;
  std::vector<Phrase> phrase_;  // the entry, or none
  std::string verbatim_;
};

// An entry of the table and what fills its slots, in their order.
struct Phrase {
  Phrase(Text t, std::vector<Slot> s = {}) : text(t), slots(std::move(s)) {}  // NOLINT: implicit on purpose
  Text text;
  std::vector<Slot> slots;
};

inline Slot::Slot(Text text) : phrase_{Phrase(text)} {}
inline Slot::Slot(Phrase phrase) : phrase_{std::move(phrase)} {}
inline const Phrase* Slot::phrase() const { return phrase_.empty() ? nullptr : phrase_.data(); }

enum class Kind : std::uint8_t { note, warning, error };

// One message.
struct Message {
  std::string name;                     // the listing's name
  std::uint64_t line = 0, column = 0;  // where in the listing; 0 for a message of no place
  Kind kind = Kind::note;
  Phrase text{Text::note};
};

// The text of a phrase, every slot filled, in `language`.
std::string render(const Phrase& phrase, Language language);
// The message's line, its line end included: "trovink-midi: NAME:LINE:COL:
// KIND: TEXT\n", KIND and TEXT in `language`.
std::string render(const Message& message, Language language);

// The table: each entry's English and Japanese texts (UTF-8), with their
// slots.
struct TextEntry {
  Text text;
  std::string_view english, japanese;
};
std::span<const TextEntry> text_table();

}  // namespace trovink::rebuild
