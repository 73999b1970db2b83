// trovink-utf8 with the song's time and a selection: --bars, --clock,
// --channel=, --kind=, --track=, --bar=.
//
// Each input is read twice (three times where the widths must be measured
// event by event, or where --bar= selects and a signature comes after
// events it places): first for the time lines, the widths of the columns
// and the tracks that keep a line, then to show it, through the filter's
// own run.
// A file is opened again by its name (a MIDI file is listed again);
// standard input is held in a temporary file meanwhile.  Each line shows as
// trovink-utf8 shows it without these options, after the columns (each
// right-aligned to its widest value in the input, then one space; spaces on
// the lines that are not an event's first).  Both reads take the lines as
// song::QuickReader does, the first the listing's, the second the filter's;
// but the first read of a plain MIDI file takes its events from its own
// bytes, which tell the same (song/midi_scan.h).  The read that shows runs
// the filter in a thread of its own (and a MIDI file's lister in another),
// its output carried to the thread that puts the columns in (utf8/relay.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "listing/texts.h"
#include "song/selection.h"
#include "trovink.h"
#include "utf8/filter.h"

namespace trovink::utf8 {

struct SongOptions {
  bool bars = false;
  bool clock = false;
  song::Selection selection;
  enum class Summary : unsigned char { none, words, json } summary = Summary::none;  // --summary[=json]
  bool any() const { return bars || clock || selection.any() || summary != Summary::none; }
  // Takes `arg` when it is one of these options (false when it is not);
  // `bad` set when its value is not taken.
  bool take(std::string_view arg, bool& bad);
};

struct ListingChoice {
  texts::Texts texts = texts::Texts::automatic;
  bool sixteen = false;
  bool total_time = false;
};

// The run over `names` with these options: what run() does for them, with
// the same messages and exit codes.
int run_song(const SongOptions& song, const ListingChoice& choice, const std::vector<std::string>& names,
             Files& files, Sink& out, Sink& err, std::size_t buffer_size, bool pictures = false);

}  // namespace trovink::utf8
