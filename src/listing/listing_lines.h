// Reading a listing back: what each of its lines is, where its fields begin,
// and which of its bytes are the file's own text.
//
// A listing is the program's own words (Shift_JIS) with a few places where
// the file's own bytes stand as they are: the name on the filename line, the
// 4-byte chunk names of a RIFF wrapper ("form  type=", "chunk ID="), a chunk
// identifier that is not "MTrk" (the line before "trovink:this file is not
// midi file"), and the text of every meta text event.  Such a text may hold
// line feeds (written as CR LF, like every line end), so it may run on over
// the following lines.
//
// LineReader is fed the lines of one listing in order, each without its
// line end (the LF, and a CR just before it); it keeps what it needs of the
// lines before (where the run stands in the header or an event, the track
// count, an open text) and tells for each line what it is.  It allocates
// nothing and never looks back at a line already read: a text that may run
// on is decided by the line after it.
//
// Where a text ends.  A text of the file shows at most `need` bytes: the
// length of its field (4 for a chunk name), of a meta text min(l, 1023), of
// a file name any number (up to kMaxNameBytes).  A line end inside a text
// counts as one of its bytes.  When a line's text reaches `need` bytes the
// text ends with that line.  When it shows fewer, the text may still run on
// (a line feed in it), or it may have ended early: a meta text is printed up
// to its first NUL byte, and a chunk identifier too.  The next line decides:
// it continues the text when it fits in what is left (the line end before
// it counted) and is not plainly the line that follows such a text.  Plainly
// following lines are:
//   after any text: an event line (a time column and the first word of an
//     event: see is_event_start), a message ("trovink:..."), a new
//     listing's "filename=" line;
//   after a meta text or a chunk identifier also: a track-end line, a track
//     header ("track N data length=L", or "track N" and a message), a line
//     that begins with "#" (a comment that a person wrote in, which
//     trovink-midi takes; a text's own line feed followed by "#" is so read
//     as the text's end);
//   after the file name also: "RIFF format", "standard MIDI file".
// A chunk name of the RIFF wrapper always shows its 4 bytes (a NUL among
// them is printed too), so it ends by its count alone.
//
// An event line (is_event_start) is read as a fresh event whatever came
// before it: no other line of a listing begins so, and it ends any open
// text.  So a caller that needs nothing from some lines may pass over them:
// from the next event line on the reader is right again, as long as it read
// the header's lines (the track count) and the track headers.
//
// A track-end line ("---------- track N end") is printed when a read passes
// the end of a track's data, wherever the line of the event being read
// stands: it may end a line that holds the start of an event.  Where the
// header announces more tracks, that event is abandoned and the next track's
// chunk header follows on the next line; after the last announced track the
// event goes on after the track-end line (one more for each byte read), so
// the rest of its line (a meta event's label and text among it) stands at
// the start of a later line: kind `event_rest`.
//
// Lines of trovink16 read the same; give `sixteen` where the listing is
// known to be one, so that a track number counting past 32767 (which makes
// trovink16 read a chunk header again) is followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trovink::listing {

// What a line is, by what it begins with.
enum class LineKind : std::uint8_t {
  filename,       // "filename=NAME": the name is a text, from byte 9
  text,           // the rest of a text begun on an earlier line, nothing else
  riff,           // "RIFF format"
  chunk_size,     // "chunk size=N: b0 b1 b2 b3"
  form_type,      // "form  type=XXXX": the four bytes are a text, from byte 11
  chunk_id,       // "chunk ID=XXXX": the four bytes are a text, from byte 9
  smf,            // "standard MIDI file"
  header_length,  // "header length=N"
  format,         // "format  =N", or "header errer" and it on one line
  track_count,    // "track   =N"
  division,       // "division=N"
  mode,           // "mode    =delta time" or "mode    =total time"
  header_bytes,   // the header's further bytes in hexadecimal (mostly empty)
  separator,      // "----------", the end of the header
  track_header,   // "track N data length=L": a new track begins
  track_end,      // "---------- track N end" alone on its line
  event,          // an event's line, from its time column
  event_rest,     // the rest of an event's line, after a track-end line
  bad_chunk_id,   // a chunk identifier that is not "MTrk": a text, from byte 0
  message,        // a message of the program: "trovink:can't read" and the like
  usage,          // a line of the usage text
  other,          // none of these: a damaged or foreign line
};

// Which of the file's texts a text is.
enum class TextKind : std::uint8_t { none, filename, form_type, chunk_id, bad_chunk_id, meta };

// Where an event line's pieces stand.  Offsets count bytes from the line's
// start; kNone where the piece is not on the line.
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// What comes first on an `event_rest` line (the piece after the read that
// the track end broke into).
enum class Resume : std::uint8_t {
  none,         // not an event_rest line
  status,       // what follows the time column: the channel column or a word
  meta_type,    // "t=x.." of a meta event
  meta_length,  // " l=x.. " of a meta event
  meta_label,   // the label of a meta event (and its text or bytes)
  fields,       // the rest of a decoder's fields (not followed further)
};

struct Line {
  LineKind kind = LineKind::other;

  // -- The file's own text on this line: [text_begin, text_end), empty when
  // the line holds none.  A line holds at most one text, and it ends the
  // line unless the listing is damaged.
  TextKind text = TextKind::none;
  std::uint32_t text_begin = 0, text_end = 0;
  bool text_starts = false;  // the text begins on this line (else it runs on from the line before)
  bool text_open = false;    // it may run on over the next line: the next line tells
  // Set on the line after an open text when that line does not continue it:
  // that text (of this kind) ended with the line before.  The line may
  // begin a text of its own all the same.
  TextKind closed = TextKind::none;
  // For this line's text: how many of its bytes show up to the end of this
  // line (line ends inside it counted), and how many it can show at most.
  std::uint32_t text_shown = 0, text_need = 0;
  // A meta text of 1024 bytes or more: it shows its first 1023 (when none is
  // NUL), and the last of them may be part of a character.
  bool text_cut = false;

  // -- Numbers read from the line: the track number of a track header or
  // track-end line, the value of a header line ("header length=", "format
  // =", "track   =", "division=", mode: 0 delta, 1 total), the time column
  // of an event line.
  std::int64_t number = 0;
  // A track header's data length.
  std::int64_t length = 0;

  // -- Event lines (`event`, `event_rest`).
  Resume resume = Resume::none;
  std::uint32_t time_begin = kNone, time_end = kNone;  // the time column's number
  std::int8_t channel = -1;                            // "ch=%x ", or -1
  std::uint32_t word_begin = kNone, word_end = kNone;  // the kind word: "nt_on", "-----", "---- -----", "meta ", ...
  std::uint32_t fields = kNone;                        // where the decoder's fields begin
  // A meta event: its type (-1 for end of input) and length when on this
  // line, and where its label stands (kNone when not on this line).
  std::int32_t meta_type = -2;  // -2: not known
  std::int64_t meta_length = -1;
  std::uint32_t label = kNone;

  // -- A track-end line that ends this line after other pieces, or the
  // whole line (kind `track_end`): where its hyphens begin; kNone if none.
  std::uint32_t track_end = kNone;
  std::int64_t track_end_number = 0;

  // -- A message after other pieces on the line ("track 1trovink:can't
  // read", "header errertrovink:can't read"): where it begins; kNone if none.
  std::uint32_t message = kNone;
};

// The longest file name followed over several lines; a longer one ends
// there (so a foreign input that begins with "filename=" is not swallowed).
inline constexpr std::uint32_t kMaxNameBytes = 4096;

class LineReader {
 public:
  explicit LineReader(bool sixteen = false) : sixteen_(sixteen) {}

  // Back to the start of a listing.
  void reset();

  // Reads the next line, its bytes without the line end, and tells what it
  // is in `out` (all of it set anew).
  void read(const unsigned char* data, std::size_t size, Line& out);
  void read(std::string_view line, Line& out) {
    read(reinterpret_cast<const unsigned char*>(line.data()), line.size(), out);
  }

  // Whether a text is open: the next line may continue it.  At the end of
  // the input it ended with the last line read.
  bool text_open() const { return text_ != TextKind::none; }

 private:
  // Where the run stands between lines.
  enum class At : std::uint8_t {
    start,       // before the first line
    name_done,   // after the file name
    header,      // in the header lines
    chunk_due,   // a track chunk header is due
    events,      // between events of a track
    in_event,    // inside an event broken by track-end lines
  };
  bool plainly_after_text(const unsigned char* p, std::size_t n) const;
  void read_event(const unsigned char* p, std::size_t n, std::size_t from, Line& out);
  void read_meta(const unsigned char* p, std::size_t n, std::size_t i, Line& out);
  bool end_suffix(const unsigned char* p, std::size_t n, std::size_t from, Line& out);
  void begin_text(TextKind kind, std::size_t n, std::size_t from, std::uint32_t need, bool nul_ends, bool cut,
                  Line& out);
  bool read_track_header(const unsigned char* p, std::size_t n, Line& out);
  bool read_track_end(const unsigned char* p, std::size_t n, Line& out);
  void after_track_end(std::int64_t number);

  bool sixteen_;
  At at_ = At::start;
  Resume resume_ = Resume::none;  // inside an event: the piece that comes next
  std::int32_t meta_type_ = -2;
  std::int64_t meta_length_ = -1;
  std::int64_t track_count_ = 0;
  bool mode_seen_ = false;  // the line before was the mode line
  // The open text.
  TextKind text_ = TextKind::none;
  std::uint32_t shown_ = 0, need_ = 0;
  bool cut_ = false;
  bool nul_ends_ = false;  // it may have ended early at a NUL
};

// Whether the line [p, p + n) begins as a fresh event line: a time column
// ("%9ld ") and the first piece of an event.
bool is_event_start(const unsigned char* p, std::size_t n);

// Whether the line [p, p + n) begins as a fresh event line that can hold no
// text: one of is_event_start's but for a meta event.
bool is_event_start_without_text(const unsigned char* p, std::size_t n);

// Whether the line [p, p + n) is plainly the line that follows a meta text
// or a chunk identifier (an event line, a track-end line, a track header, a
// message), so that a text shown short of its length ended at a NUL before it.
bool plainly_after_text(const unsigned char* p, std::size_t n);

// The rule above for one line, for a reader that keeps its own place: the
// line [p, p + n) after a meta text that has shown `shown` (line ends
// counted) of at most `need` bytes continues that text.
bool text_runs_on(const unsigned char* p, std::size_t n, std::uint32_t shown, std::uint32_t need);

}  // namespace trovink::listing
