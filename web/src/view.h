// One file's listing as the page shows it: trovink or trovink16 lists the
// file's bytes held in memory, and the listing is decoded line by line as
// it is written, into the text the page shows and searches (shown.h).  The
// listing's own bytes are kept nowhere: a save lists the file again.
//
// What a call gives back stays in the View's buffers until the next call
// of its kind (rows(), tracks(), filter(), show(), picture(), frame()):
// flat tables of numbers and their texts, which the worker reads out of the
// module's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/midi_or_listing.h"
#include "rebuild/messages.h"

#include "columns.h"
#include "edits.h"
#include "picture.h"
#include "shown.h"
#include "trovink.h"

namespace trovink::web {

// How the file is listed.
struct Choices {
  bool total_time = false;
  int bits = 32;  // 32 (trovink) or 16 (trovink16)
  int texts = 0;  // automatic, japanese, western, utf-8
};

// A selection by the song's events (song/selection.h): kinds by bit in
// the order note, control, program, pressure, bend, exclusive, meta, text,
// tempo, system; channels 0 to 15 by bit; tracks as the listing numbers
// them ("1,3").  None given: no selection.
struct Picked {
  std::uint32_t kinds = 0;
  std::uint32_t channels = 0;
  std::string tracks;
  bool any() const { return kinds != 0 || channels != 0 || !tracks.empty(); }
};

// How the last show() ended, as numbers for the page: its exit code, and
// where the input ended when the listing reached its end (inside track N
// of M, K of L data bytes read; bytes after the last track).
struct Ending {
  double exit = 0;
  double inside = 0;  // 1: the file ends inside a track
  double track = 0;
  double tracks = 0;
  double read = 0;
  double length = 0;
  double after = 0;
};

class View {
 public:
  // The fields of a row in rows()'s table, and of a track in tracks()'s.
  enum RowField : std::size_t {
    kRowIndex, kRowLine, kRowText, kRowTextSize, kRowMarks, kRowMarkCount, kRowColumns, kRowColumnsSize, kRowFields
  };
  enum TrackField : std::size_t { kTrackLine, kTrackLines, kTrackNumber, kTrackNumberSize, kTrackName, kTrackNameSize, kTrackFields };

  // `progress` (may be null) is told the lines shown so far, now and then.
  explicit View(void (*progress)(std::size_t lines) = nullptr) : progress_(progress) {}

  // Room for the file's `size` bytes, which the caller then writes there.
  char* file(std::size_t size);
  std::string_view bytes() const { return bytes_; }
  // Whether the file is a listing to read rather than a MIDI file to list,
  // by the rule that trovink-utf8 follows (listing/midi_or_listing.h).
  bool is_listing() const {
    return !listing::is_midi_file(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
  }

  // Lists the file as `trovink [/t] NAME` (or trovink16) would and decodes
  // the listing; returns the exit code (ending() says more).  With
  // `measure` the listing goes nowhere, and nothing is shown.
  int show(std::string_view name, const Choices& choices, bool measure = false);
  // Shows the file as a listing that trovink wrote (a saved listing; by
  // trovink16 when `sixteen`), named `name`.  A listing that trovink-utf8
  // wrote (UTF-8, as "Save as shown" saves it) is read as trovink-midi
  // reads it (rebuild/from_utf8.h): back in trovink's bytes, shown from
  // those.  One that trovink-midi refuses (a selection, time columns, a
  // character that cannot go back) leaves its messages in messages(); one
  // that cannot go back shows its own lines as they are.
  void show_listing(int texts, bool sixteen, std::string_view name = {});
  // The listing opened is one that trovink-utf8 wrote; trovink-midi
  // refuses it (messages() tells why).
  bool converted() const { return converted_; }
  bool refused() const { return refused_; }
  // Lists, shows and searches a made-up file a few times, and forgets it:
  // the browser compiles the module's hot code fully once it has run.
  void warm_up();

  // The listing's bytes again, to `out`; returns the exit code.
  int save(trovink::Sink& out) const;
  // What trovink-utf8 prints for the selection (its selection= line, then
  // the lines the selection keeps, each with a line feed), in pieces:
  // `trovink-utf8 --kind=K --channel=C --track=T FILE`, the options in that
  // order, each given when picked, after --bars and --clock where the time
  // columns are on.  Nothing when nothing is picked.
  void save_selection(const Picked& picked, void (*take)(const char* data, std::size_t size, void* to), void* to);
  // The text as shown, UTF-8 with LF line ends, in pieces; with the time
  // columns on (set_columns()), what trovink-utf8 --bars and --clock print.
  template <class F>
  void save_shown(F&& take) {
    each_shown(take, columns_.on());
  }

  // Edits of the lines shown (edits.h), by kind: a line replaced, put in
  // before `row`, taken out; the last edit undone, redone.  True when the
  // lines changed: the rows, tracks and filter are then asked again.
  enum EditKind { kReplace, kInsert, kErase, kUndo, kRedo };
  bool edit(int kind, std::size_t row, std::string_view text);
  const Edits& edits() const { return edits_; }

  // The MIDI file, to `out`: the file opened with the edits applied and
  // nothing else changed (trovink-midi --like, rebuild/like.h), or for a
  // listing opened (no original) the plain rebuild of it, as edited.  The
  // rebuild's messages (its notes, an error with its line and column) are
  // in messages(), the listing named `listing_name` there; nothing is
  // written after an error.  Returns the exit code.
  int save_midi(trovink::Sink& out, std::string_view listing_name);
  const std::string& messages() const { return messages_; }
  // The same in `language` (kept until the next call).
  const std::string& messages(trovink::rebuild::Language language);

  // The summary of the file opened, as `trovink-utf8 --summary=json FILE`
  // gives it (song/summary_text.h), in the texts choice shown: one JSON
  // object.  With lines edited it is the summary of the MIDI file that
  // save_midi() writes, or the rebuild's error (its listing named
  // `listing_name`).
  const std::string& summary(std::string_view listing_name = {});

  // The picture of the song (picture.h), read from the lines shown (as
  // edited); returns how many tracks it has.  picture_table() holds
  // kPictureFields numbers, then kLaneFields for each track, whose texts
  // are in picture_text().
  enum PictureField : std::size_t {
    kPictureTracks, kPictureLastTick, kPictureEndTick, kPictureDivision, kPictureSmpte, kPictureLowestBpm,
    kPictureHighestBpm, kPicturePerTrack, kPicturePoints, kPictureFields = kPicturePoints + Picture::kPointLanes
  };
  enum LaneField : std::size_t {
    kLaneNotes, kLaneLowest, kLaneHighest, kLaneRow, kLaneNumber, kLaneNumberSize, kLaneName, kLaneNameSize, kLaneFields
  };
  std::size_t picture();
  const double* picture_table() const { return picture_table_.data(); }
  const char* picture_text() const { return picture_text_.data(); }
  // A frame of the picture (Picture::frame()); frame_table() holds
  // kFrameFields numbers, then each track's grid's offset in frame_grid(),
  // then each track's grid's rows; its rulers of track `ruler`'s time line
  // (format 2).
  enum FrameField : std::size_t { kFrameWidth, kFrameGridSize, kFramePoints, kFrameTextSize, kFrameMarks, kFrameFields };
  const std::uint32_t* frame(double from, double to, std::uint32_t width, std::uint32_t spacing, std::uint32_t rows = 0,
                             std::size_t ruler = 0);
  const Picture& drawn() const { return picture_; }
  // Where row `row` stands (Picture::Place, its five numbers), and the row
  // of the note of a track at a place (Picture::pick()).
  const Picture::Place& place(std::size_t row);
  std::int64_t pick(std::size_t track, double from, double to, double at, int low, int high, int key) const {
    return picture_.pick(track, from, to, at, low, high, key);
  }
  // The same note told for its tip: kNoteFields numbers in note_table()
  // (its row, -1 for none, key, channel, velocity, start and end ticks,
  // length in milliseconds, -1 for none), and in note_text() its texts
  // (Picture::note_text()), ended by a NUL.
  enum NoteField : std::size_t { kNoteRow, kNoteKey, kNoteChannel, kNoteVelocity, kNoteStart, kNoteEnd, kNoteMs, kNoteFields };
  const double* note(std::size_t track, double from, double to, double at, int low, int high, int key);
  const char* note_text() const { return note_text_.c_str(); }

  // The columns of bars and of clock time beside the rows (rows()) and in
  // the saves of the text as shown, as trovink-utf8 --bars and --clock
  // print them (columns.h); both off: none.
  void set_columns(bool bars, bool clock) { columns_.set(bars, clock); }
  const TimeColumns& columns() const { return columns_; }

  // The lines shown: the listing's, as edited.
  std::size_t lines() const { return edits_.rows(); }
  const Ending& ending() const { return ending_; }

  // The tracks: kTrackFields numbers each in track_table(), their texts'
  // offsets into track_text().  Returns how many.
  std::size_t tracks();
  const std::uint32_t* track_table() const { return track_table_.data(); }
  const char* track_text() const { return track_text_.data(); }

  // The lines that hold the UTF-8 `needle`, ignoring case unless `exact`,
  // in found(); returns how many.  With a selection, those of them that it
  // keeps (as trovink-utf8 --kind= --channel= --track= shows them,
  // song/line_selection.h), or with no needle every line it keeps.
  std::size_t filter(std::string_view needle, bool exact, const Picked& picked = {});
  const std::vector<std::uint32_t>& found() const { return found_; }

  // Rows `first` to first + count - 1 of the whole listing, or of the
  // filter's lines when `filtered`; with `marked` each with the byte
  // ranges (start, end) where the filter's needle matches.  Each row is
  // kRowFields numbers in row_table(): its place among the rows, its line,
  // its text's offset and size in row_text(), its marks' offset and
  // count (of numbers) in row_marks(), its time columns' offset and size
  // in row_text() (size 0 with the columns off).  Returns how many rows.
  std::size_t rows(std::size_t first, std::size_t count, bool filtered, bool marked);
  const std::uint32_t* row_table() const { return row_table_.data(); }
  const char* row_text() const { return row_text_.data(); }
  const std::uint32_t* row_marks() const { return row_marks_.data(); }

 private:
  trovink::Outcome list(trovink::Sink& out) const;
  // The MIDI file of the lines shown, as save_midi() makes it, with the
  // rebuild's messages (and their entries, when `entries` is given).
  int rebuild(trovink::Sink& out, std::string_view listing_name, std::string& messages,
              std::vector<trovink::rebuild::Message>* entries);
  void forget_shown();
  bool edit_lines(int kind, std::size_t row, std::string_view text);
  // The rows that the selection keeps, in order; its selection= line to
  // `line` when given.
  std::vector<std::uint32_t> selected(const Picked& picked, std::string* line = nullptr);
  // Row `row` of the lines shown; `scratch` may hold it.
  std::string_view line(std::size_t row, std::string& scratch) const;
  auto line_of() const {
    return [this](std::size_t row, std::string& scratch) { return line(row, scratch); };
  }
  // The time columns read, for rows asked for from here on.
  void begin_columns() { columns_.begin(edits_.rows(), line_of()); }
  // The text as shown to `take`, in pieces; with `columns` the time
  // columns before each line.
  template <class F>
  void each_shown(F& take, bool columns) {
    if (!edits_.edited() && !columns) return shown_.each_piece(take);
    if (columns) begin_columns();
    std::string piece, scratch;
    for (std::size_t row = 0; row < edits_.rows(); ++row) {
      if (columns) columns_.append(row, line_of(), piece);
      piece += line(row, scratch);
      if (row + 1 < edits_.rows() || shown_.ended() || edits_.edited()) piece += '\n';
      if (piece.size() >= (1u << 20)) {
        take(piece.data(), piece.size());
        piece.clear();
      }
    }
    if (!piece.empty()) take(piece.data(), piece.size());
  }

  // The lines changed: what was made of them is let go.
  void lines_changed() { columns_.forget(); }

  void (*progress_)(std::size_t);
  std::string bytes_;  // the file
  std::string name_;
  Choices choices_;
  Shown shown_;
  Edits edits_;
  bool listing_ = false;  // the file is a listing that trovink saved
  bool sixteen_ = false;  // by trovink16
  bool converted_ = false;  // a listing that trovink-utf8 wrote, read as trovink-midi reads it
  bool refused_ = false;    // which trovink-midi refuses
  TimeColumns columns_;
  std::string summary_;
  std::string messages_;
  std::vector<trovink::rebuild::Message> message_list_;  // the same as the table's entries
  std::string rendered_messages_;                         // messages(language)'s
  Ending ending_;
  std::vector<std::uint32_t> found_;  // the filter's lines
  std::string needle_;                // the filter's needle, as searched
  bool exact_ = false;
  std::vector<std::uint32_t> row_table_;
  std::string row_text_;
  std::vector<std::uint32_t> row_marks_;
  std::vector<std::uint32_t> marks_;
  std::vector<std::uint32_t> track_table_;
  std::string track_text_;
  Picture picture_;
  std::vector<double> picture_table_;
  std::string picture_text_;
  std::vector<std::uint32_t> frame_table_;
  double note_table_[kNoteFields] = {};
  std::string note_text_;
  std::string scratch_;
};

}  // namespace trovink::web
