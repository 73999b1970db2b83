// The rebuild's run: the one object that holds its state, and the pieces
// that its families share.  The listing is read in trovink's own order, one
// read of the file at a time (rebuild.cpp tells how); each family of lines
// is read in a file of its own, beside its lister twin:
//   fields.h       the scanner: the listing's fields and number forms
//   messages.cpp   the messages, in one format, their texts from one table
//                  (messages.h, message_table.cpp)
//   reads.h        the counting of reads against a track's declared length
//   header.cpp     the first line, the RIFF wrapper, the header, the tracks
//   events.cpp     the event lines and the system messages
//   channel.cpp    the channel messages
//   exclusive.cpp  the exclusive messages and the Roland checksum
//   meta.cpp       the meta events and their texts
// Private to rebuild/.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "form/names.h"
#include "form/numbers.h"
#include "form/tempo.h"
#include "form/words.h"
#include "listing/listing_lines.h"
#include "rebuild/cursor.h"
#include "rebuild/file_bytes.h"
#include "rebuild/messages.h"
#include "rebuild/rebuild.h"

namespace trovink::rebuild::detail {

// The listing is not one that trovink wrote: the run stops at this place.
struct ListingError {
  std::uint64_t line;
  std::uint64_t column;
  Phrase message;
};

// A track ended and the header announces another: the event being read is
// abandoned, as trovink abandoned it, and the next track's header follows.
struct Resume {};

inline constexpr std::int64_t kNoValue = -1;  // a value shown for the end of input

using form::kOwnWordsUtf8;
using form::kUndefinedUtf8;
constexpr bool utf8_halfwidth_lead(int a, int b) { return a == 0xEF && (b == 0xBD || b == 0xBE); }

// How a meta event's data is shown: a text, or bytes.
enum class Form { text, listing };
using form::kMetaShown;

inline int vlq_size(std::uint32_t v) {
  int n = 1;
  while (n < 5 && (v >> (7 * n)) != 0) ++n;
  return n;
}

// The listing's number forms (form/numbers.h), with a person's uppercase
// digits taken too.
[[gnu::always_inline]] inline int hex2(const unsigned char* q) { return form::hex2<form::HexCase::either>(q); }
using form::hex_value;
using form::is_digit;
using form::is_hex;

inline void append_hex2(std::string& s, unsigned v) {
  constexpr char kDigits[] = "0123456789abcdef";
  s += kDigits[(v >> 4) & 15];
  s += kDigits[v & 15];
}
// "%02x" of a byte, for a message.
inline Slot hex2_slot(unsigned v) {
  std::string s;
  append_hex2(s, v);
  return Slot::verbatim(std::move(s));
}

class Rebuild final : LineTap {
 public:
  Rebuild(const Options& options, std::string_view name, Source& listing, Sink& diagnostics)
      : options_(options), name_(name), in_(listing), diagnostics_(diagnostics), file_(options.max_output, !options.check) {
    if (options.line_map != nullptr) {
      in_.set_tap(this);
      line_ends();  // the first line
    }
  }
  // The next line begins: where its bytes go, and in which track.
  void line_ends() override { options_.line_map->begins(file_.size(), map_track()); }
  std::int32_t map_track() const {
    return in_track_ || past_last_ ? static_cast<std::int32_t>(track_number_) : -1;
  }
  // Whether an edit changed the line `line`.
  bool changed_line(std::uint64_t line) const { return options_.edited != nullptr && options_.edited->changed(line); }
  bool keeps_length(std::uint64_t line) const { return options_.edited != nullptr && options_.edited->keeps_length(line); }

  void run() {
    first_line();
    if (!header()) return finish();
    tracks();
    finish();
  }

  FileBytes& file() { return file_; }
  std::uint64_t text_end_line() const { return text_end_line_; }
  Outcome outcome;

  // An error at the cursor: what was expected, and what stands there.
  [[noreturn]] void fail(Phrase expected) {
    fail_at(in_.line(), in_.column(), Phrase(Text::found, {std::move(expected), found()}));
  }
  [[noreturn]] void fail_at(std::uint64_t line, std::uint64_t column, Phrase message);
  // Every message goes out here (messages.h).
  void message(std::uint64_t line, std::uint64_t column, Kind kind, Phrase text);
  static Phrase expected(Slot what) { return Phrase(Text::expected, {std::move(what)}); }

 private:
  // --- messages ------------------------------------------------------------

  // A note on what the listing does not carry and the rebuild filled in
  // ("what: how it was filled in"): under --strict an error, which fills
  // nothing in ("what: the listing does not carry it").
  void fill_note(std::uint64_t line, std::uint64_t column, Phrase what, Phrase how);
  // A value that a MIDI file cannot hold as it is (a status byte among a
  // message's data, a delta time beyond the variable-length numbers'
  // range), which damaged files hold and their listings show: written as
  // listed, with a note; under --strict an error.
  void value_note(std::uint64_t line, std::uint64_t column, Phrase text);
  void data_byte_note(std::uint64_t line, std::uint64_t column, std::int64_t v, Text where);
  // A note on an edit: what the rebuild made of it.
  void note(std::uint64_t line, std::uint64_t column, Phrase text);

  // What stands at the cursor, for a message.
  Slot found();

  // --- the pieces of a line -------------------------------------------------

  template <std::size_t N>
  void expect(const char (&text)[N], Text what) {
    if (!in_.take(text)) [[unlikely]]
      fail(expected(what));
  }
  bool at_eol() { return in_.eol_at(0) != 0 || in_.at_end(); }
  // A blank line that an editor added at the end of the listing: taken.
  void take_trailing_blank();
  // The line end; a last line without one is accepted.
  void expect_eol();
  // Skips what is printed after the fields (names, which are not read) up
  // to the line end, and takes the line end.
  void skip_rest();
  // The names after a line's fields, [p, p + n): one of the program's own
  // words in UTF-8 stops the run.
  void own_words(const unsigned char* p, std::size_t n);

  // A signed decimal number after optional spaces: "%d", "%3d", "%9ld".
  std::int64_t decimal(Text what, std::int64_t lo, std::int64_t hi);

  // Hexadecimal digits, "%2x" or "%2lx" (a space pads one digit): the value,
  // with `digits` set to their number.
  std::uint32_t hex_digits(Text what, int& digits);
  // A byte in hexadecimal, or ffffffff for the end of input (kNoValue).
  std::int64_t hex_byte(Text what);
  [[noreturn]] void trovink16(std::uint64_t line, std::uint64_t column);

  // --- the first line and the header ---------------------------------------

  void first_line();

  // A file name that holds line feeds goes on over the next lines, up to
  // the line that plainly follows it (the rule of listing_lines.h).
  void name_lines(std::size_t shown);

  // A fatal message of trovink's where the file ended or was not a MIDI file.
  bool cant_read();
  void listing_must_end();
  bool not_midi();

  // Four bytes printed with "%c" (a line feed as a line end).
  void raw4(unsigned char out[4]);

  // "chunk size=%ld:" and its four bytes; returns the number.
  std::int64_t riff_size_line();

  // The RIFF wrapper and the header chunk; false when the listing ends there.
  bool header();

  // --- tracks ----------------------------------------------------------------

  // The lines after a track's end where the next track's header is due.
  bool track_header();

  // The four bytes where a track chunk was due, printed up to a NUL, and
  // trovink's message that the file is not MIDI.
  bool chunk_not_track();

  void tracks();

  // The track's length, now that its end is known: `counted` reads of
  // track data stood before the read that passed its end.
  void end_track(std::int64_t counted);
  // The listing ended inside the track, before its end line: the file was
  // cut short there, and the declared length stays if it reaches so far.
  void end_track_cut();
  void close_track(std::int64_t length);

  // The track-end lines that stand here; returns how many.
  std::uint64_t end_lines();

  // One read of the file whose value is printed right after it: the
  // track-end line of that read, if any.
  void read1() {
    ++reads_;
    if (in_.peek() != '-') [[likely]]
      return;
    const std::uint64_t n = end_lines();
    if (n == 0) return;
    if (n > 1) fail(expected(Text::field_after_track_end));
    passed_end(1, static_cast<std::int64_t>(reads_) - 1);
  }
  // `n` track-end lines, the first of them printed by the read after
  // `counted` reads of the track.
  void passed_end(std::uint64_t n, std::int64_t counted);
  // A hidden run of reads (a variable-length quantity, a meta event's data)
  // after which `n` track-end lines stand, in a track that another follows:
  // how many of the run's reads came before the end, from the declared
  // length, at most `most`.
  std::int64_t hidden_before_end(std::int64_t most);
  bool more_tracks_due() const { return in_track_ && track_number_ + 1 < track_count_; }

  // A value shown for the end of input: nothing more of the file, and the
  // listing ends with this line.
  void end_of_input() { end_of_input_ = true; }
  void after_line();

  void events();
  // The lines that KnownLines lets the run pass over, here at the start of
  // an event line.
  void pass_known();

  void hidden_note(std::uint64_t count, Text what);

  // --- events ------------------------------------------------------------------

  void put_status(int status) {
    file_.put(static_cast<unsigned char>(status));
    running_status_ = status;
    if (status < 0xF0) channel_status_ = status;
  }

  // One event line, from the status byte on.
  void event(std::uint64_t line);

  // The kind word of a channel message: its high nibble, 0 for "-----",
  // -1 for none.
  int channel_kind();

  void system_word(int status);
  // F1, F2, F3: " x%2x" per data byte.
  void system_bytes(int status, int count);
  void partch_value();

  // "---- -----": a data byte where a status was due and no channel status
  // was in force.
  void system_data(std::uint64_t line, std::uint64_t column);

  // "ch=%x -----": a channel message under running status.
  void running(std::uint64_t line, std::uint64_t column, int ch);
  static const char* kind_name(int nibble);
  [[noreturn]] void decimal_for_hex(const char* label, Text what);
  void trailing_spaces(const std::string& expected);

  // The data of a channel message after its kind word: the first data byte
  // has been read (read1); `running` tells a running-status line,
  // whose first byte stood where the status was due and must be a data byte.
  void channel_data(int nibble, bool running);

  // The commonest line, a note's " k=x%2x v=x%2x " and its name, read
  // straight from the window; false (nothing taken) for any other form,
  // which the general path reads.
  bool note_fields(int nibble);

  // What trovink prints after a note's fields: the note name and octave,
  // and for a note on in channel 10 the drum name.
  const std::string& note_rest(int nibble, std::int64_t key);
  static void append_decimal(std::string& s, std::int64_t v);
  // The rest of the line, which is not read: where it is not what the
  // fields give (a name left as it was when its field was edited), a note
  // says so.
  void check_rest(const std::string& expected);
  static std::string printable(std::string_view s);

  // The reads of a variable-length quantity, whose value is shown after them
  // (or not at all where the input ended in it): the track-end lines they
  // printed.  In a track that another follows, the one line is the end, and
  // the reads before it come from the declared length.
  std::uint64_t quantity_reads(Text what, bool after_end_of_track = false);
  // The quantity met the end of input: each line after the first stood for
  // one more byte read past the track's end.
  void quantity_cut(std::uint64_t n);
  // The quantity's value is known: its size in bytes, at least one per line.
  std::uint64_t quantity_size(std::uint64_t n, std::uint32_t value);
  void quantity_done(std::uint64_t n, std::uint64_t size);

  // F0 and F7: the length (hidden reads), " l=%d", then " %2x" per byte read.
  void exclusive(int status);

  // A Roland exclusive message (41 dev model 11 or 12, an address, data, a
  // checksum, F7) whose checksum does not fit its bytes.
  void roland_checksum(std::uint64_t line, std::uint64_t column);

  // FF: the type (a read), the length (hidden reads), " l=x%2lx ", the data
  // (hidden reads), the label and the text or bytes.
  void meta();

  // A text after its label: the bytes up to the line end.  A line end
  // before the text has shown all it can is a line feed of the text when
  // the next line continues it (the rule of listing_lines.h, which the
  // decoder of trovink-utf8 keeps too).
  void meta_text(std::uint32_t listed);
  // Whether the line after the line end of `e` bytes here continues a text.
  bool next_line_continues(std::size_t e, std::uint32_t shown, std::uint32_t need);
  // Whether the rest of the listing, [p, p + n), is the end of a text that
  // met the end of input: it fits in the `left` bytes the text may still
  // show (this line end counted) and its last byte is the ff stored for the
  // end.  Then the input ended inside the text, and every line of the rest
  // is the text's own, whatever it reads like: taking them for events would
  // ask for the text's hidden bytes, which the input never held.
  bool rest_ends_text(const unsigned char* p, std::size_t n, std::size_t left);
  // A byte listing: " %2x" per byte, then for a tempo " (%ld) MM=%f".
  void meta_listing(std::int64_t type);

  // Exclusive and tempo decodings look at bytes that a short event leaves
  // from earlier ones: after a filled text, such a line may list otherwise.
  void stale_read();

  // --- the end -------------------------------------------------------------------

  // trovink ends every line of its listings with a line end: a last line
  // without one was cut, unless it is one that can end a listing (a
  // track-end line, a message of trovink's), which an editor may have left
  // so.
  void cut_line();

  void finish();

  const Options& options_;
  std::string_view name_;
  Cursor in_;
  Sink& diagnostics_;
  FileBytes file_;
  std::vector<unsigned char> scratch_;
  std::string expected_;  // what trovink prints after a line's fields
  std::int64_t key_ = 0;

  bool total_time_ = false;
  bool riff_ = false;
  std::uint64_t riff_size_at_ = 0, data_size_at_ = 0;
  std::int64_t riff_size_ = 0, data_size_ = 0;
  std::int64_t smf_listed_ = 0, smf_written_ = 0;

  std::int64_t track_count_ = 0;
  std::int64_t track_number_ = 0;
  std::int64_t declared_ = 0;
  std::uint64_t track_line_ = 0, track_column_ = 0;
  std::uint64_t length_at_ = 0;
  std::uint64_t reads_ = 0;
  bool in_track_ = false;
  bool past_last_ = false;
  bool end_of_input_ = false;
  bool hidden_fill_ = false;
  bool ended_track_ = false;          // the event before was an end of track
  std::uint64_t text_end_line_ = 0;   // the line after a text taken to end at a NUL
  std::uint64_t ending_line_ = 0;
  // Trailing spaces: the lines that trovink ends with spaces which kept
  // them and which lost them, and where texts shorter than their length
  // were filled (filled with the spaces they lost where an editor trimmed
  // them all).
  std::uint64_t spaces_kept_ = 0, spaces_trimmed_ = 0;
  struct TextFill {
    std::uint64_t at, count;
  };
  std::vector<TextFill> text_fills_;     // the last line that may end a listing (a track end, a message)

  int running_status_ = 0;
  int channel_status_ = 0;
  std::uint64_t quantity_before_ = 0;
  bool past_last_before_ = false;
  std::int32_t total_ = 0;
};

}  // namespace trovink::rebuild::detail

// The pieces that every line goes through, inline.
#include "rebuild/fields.h"  // IWYU pragma: export
#include "rebuild/reads.h"   // IWYU pragma: export
