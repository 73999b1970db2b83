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
// original file (like.h).  `start[k]` is the offset in the file written at
// which line k + 1 began (the bytes a line writes follow its start), and
// `track[k]` the track it stood in (-1 before the first).  The offsets of
// the length fields that the rebuild patched in go to `lengths`.
struct LineMap {
  std::vector<std::uint64_t> start;
  std::vector<std::int32_t> track;
  std::vector<std::uint64_t> lengths;
};

struct Options {
  bool check = false;          // read and report, write nothing
  bool strict = false;         // the notes on what the listing does not carry are errors
  bool fix_checksums = false;  // Roland exclusive messages get the checksum their bytes need
  // The largest file the run writes; a listing that asks for more stops
  // with an error (the fuzzers keep it small).
  std::uint64_t max_output = std::uint64_t{1} << 32;
  // Filled in when given (a rebuild against the original).
  LineMap* line_map = nullptr;
  // The lines (numbered from 1) that an edit changed, when known: a text
  // made shorter there makes its event shorter, and a value a MIDI file
  // cannot hold is an error there.
  const std::vector<bool>* changed = nullptr;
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
