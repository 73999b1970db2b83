// The summary of a plain MIDI file (midi_scan.h) read straight from its
// bytes, in one pass and one thread: what the lines of its listing would
// give Song::take and Summary::take, without the listing.
//
// A channel message costs a few steps in registers and one look at a table
// that stays in the processor's nearest cache: the notes still open of each
// channel and key (the start of the earliest, and how many), and the
// figures of the 16 channels added up over a stretch of the track under one
// port, given to the Summary at the stretch's end (a port event, the track's
// end).  Exclusive messages are counted by the bytes that name them and
// named together (in one listing of those bytes) now and then and at the end.
// What it holds does not grow with the file, but for the notes still open
// (as NotePairs holds them) and the exclusive messages' names.
#pragma once

#include "song/song.h"
#include "song/summary.h"
#include "trovink.h"

namespace trovink::song {

// Reads `midi` into `song` and `summary`; false where it is not a plain
// MIDI file (what they were given is then no use).  `sixteen`: the listing
// is trovink16's.
bool summary_scan(Source& midi, bool sixteen, Song& song, Summary& summary);

}  // namespace trovink::song
