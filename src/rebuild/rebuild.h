// trovink-midi as a function: a listing that trovink wrote in, the MIDI file
// it describes out.
//
// The listing is read front to back in a stream, the way trovink wrote it:
// at every place where trovink read a byte of the file, the rebuild takes the
// byte from the field printed there (or from the track-end line printed
// there), so that an unedited listing of a well-formed file gives back the
// file byte for byte.  The fields are the truth; the names printed after them
// are not read.  Lengths that follow from the listing (meta and exclusive
// events, tracks, the RIFF sizes) are written from what it holds.
//
// The file is held in memory (blocks of its own) until the listing has been
// read to its end, and only then handed to the output: a listing that stops
// with an error writes nothing at all.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "io/input.h"
#include "rebuild/messages.h"
#include "trovink.h"

namespace trovink::rebuild {

// Where each line of the listing put its bytes: for a rebuild against the
// original file (like.h).  Told of each line as it begins (the first line
// too): the bytes it writes follow `at` in the file written, in `track` (-1
// before the first track).  The offsets of the length fields that the
// rebuild patched in come apart.
class LineMap {
 public:
  virtual ~LineMap() = default;
  // Line lines() + 1 begins.
  virtual void begins(std::uint64_t at, std::int32_t track) = 0;
  // The lines begun so far.
  virtual std::size_t lines() const = 0;
  // The lines from number `from` + 1 on (those of the event being read)
  // begin at `at`: a meta event's data is written once its lines are read.
  virtual void move(std::size_t from, std::uint64_t at) = 0;
  // The line begun last and the `count` - 1 after it were passed over
  // (KnownLines); line lines() + count begins at `at`.
  virtual void passed(std::uint64_t count, std::uint64_t at, std::int32_t track) = 0;
  // A track's length field stands at `at`.
  virtual void length_field(std::uint64_t at) = 0;
};

// The whole map in memory: `start[k]` is the offset at which line k + 1
// began, `track[k]` its track; `lengths` the length fields.  (Lines passed
// over have no place here: a run that keeps this map passes over none.)
struct LineVectors final : LineMap {
  std::vector<std::uint64_t> start;
  std::vector<std::int32_t> track;
  std::vector<std::uint64_t> lengths;
  void begins(std::uint64_t at, std::int32_t t) override {
    start.push_back(at);
    track.push_back(t);
  }
  std::size_t lines() const override { return start.size(); }
  void move(std::size_t from, std::uint64_t at) override {
    for (std::size_t j = from; j < start.size(); ++j) start[j] = at;
  }
  void passed(std::uint64_t, std::uint64_t at, std::int32_t t) override { begins(at, t); }
  void length_field(std::uint64_t at) override { lengths.push_back(at); }
};

// Which lines (numbered from 1) an edit changed, for a rebuild against the
// original.  Asked only where the answer changes what is written: a text
// made shorter on a changed line makes its event shorter, and a value that
// a MIDI file cannot hold is an error there.  But where the changed line
// replaced a text of the original that was shown up to its NUL (the bytes
// after it hidden), the event keeps its length: the rebuild fills it with
// 00 as without --like, and the rebuild against the original puts the
// original's bytes after that NUL back where the new text leaves room.
class EditedLines {
 public:
  virtual ~EditedLines() = default;
  virtual bool changed(std::uint64_t line) = 0;
  virtual bool keeps_length(std::uint64_t /*line*/) { return false; }
};

// What a rebuild keeps from one event line to the next, at the start of
// an event line: for KnownLines.
struct EventState {
  std::uint64_t line = 0;       // the line at the cursor, from 1
  std::uint64_t offset = 0;     // where it begins in the listing
  const unsigned char* ahead = nullptr;  // the listing read from there on
  std::size_t ahead_size = 0;
  std::uint64_t file_size = 0;  // the bytes written so far
  bool total_time = false;
  bool crlf = true;             // the listing's line end
  bool in_track = false, past_last = false, end_of_input = false;
  bool ended_track = false;     // the event before was an end of track
  bool hidden_fill = false;     // bytes were filled in that a later decoding may see
  std::int64_t track = 0;       // its number, and its declared length
  std::int64_t declared = 0;
  int running_status = 0, channel_status = 0;
  std::int32_t total = 0;       // the track's time so far
};
// Lines passed over: `lines` lines of `listing_bytes` bytes of the listing,
// which write `size` bytes from `bytes`, and leave the state so.
struct PassedLines {
  std::uint64_t lines = 0;
  std::size_t listing_bytes = 0;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  int running_status = 0, channel_status = 0;
  std::int32_t total = 0;
  std::uint64_t spaces_kept = 0;  // lines that trovink ends with spaces, with them
};
// Lines whose bytes a rebuild against the original knows without reading
// them: lines the same as the original's own listing's, met where the
// rebuild stands as the original's own rebuild stood.  Asked at the start
// of each event line of a track; the lines are those already read from the
// listing (in the cursor's window).
class KnownLines {
 public:
  virtual ~KnownLines() = default;
  virtual bool pass(const EventState& state, PassedLines& passed) = 0;
};

struct Options {
  bool check = false;          // read and report, write nothing
  bool strict = false;         // the notes on what the listing does not carry are errors
  bool fix_checksums = false;  // Roland exclusive messages get the checksum their bytes need
  // The largest file the run writes; a listing that asks for more stops
  // with an error (the fuzzers keep it small).
  std::uint64_t max_output = std::uint64_t{1} << 32;
  // For a rebuild against the original (like.h), when given: where each
  // line's bytes went, which lines an edit changed, and lines whose bytes
  // are known.
  LineMap* line_map = nullptr;
  EditedLines* edited = nullptr;
  KnownLines* known = nullptr;
  // Filled in when given: every message written to the diagnostics, as the
  // table's entries and what fills them (messages.h), for a page that shows
  // them in another language.
  std::vector<Message>* messages = nullptr;
};

// What a run found, beyond its messages.
struct Outcome {
  int exit_code = 0;          // 0, or 1 after an error
  std::uint64_t notes = 0;    // notes written
  std::uint64_t size = 0;     // bytes of the file (written unless --check or an error)
  // The listing hides bytes that a later line depends on: bytes filled in
  // (a meta text from its NUL on, a meta event of 1024 bytes or more) that
  // a later exclusive or meta event's decoding still sees, or a text whose
  // line feed is followed by what reads as a listing line.  The file written
  // then lists the same up to those lines, not necessarily after them.
  bool hidden_bytes_seen = false;
  // A track holds fewer bytes than its header says, with its end where the
  // listing shows it: the listing was edited, or the file has variable-
  // length numbers written with more bytes than they need, which the listing
  // does not show.  The counted length is written.
  bool lengths_disagree = false;
  // The run stopped with an error on the line right after a meta text that
  // it took to end at a NUL because that line reads like a listing line
  // (an event line, a track-end line, a line beginning with "trovink"): the
  // text held a line feed, and that line is its own.
  bool text_taken_short = false;
  // --like read the listing in a stream (like.h), not held whole.
  bool streamed = false;
};

// One run.  `name` is the listing's name in messages ("-" for standard
// input).  Messages ("trovink-midi: NAME:LINE:COLUMN: note: ..." and the one
// error line) go to `diagnostics`, the file to `out`.
Outcome rebuild(const Options& options, std::string_view name, Source& listing, Sink& out, Sink& diagnostics);

// The one rule of the known exceptions to the fixed point (listing the file
// written gives the listing read, from its second line on): the tests and
// the fuzzer skip exactly these.
inline bool known_exception(const Outcome& outcome) {
  return outcome.hidden_bytes_seen || outcome.lengths_disagree || outcome.text_taken_short;
}

}  // namespace trovink::rebuild
