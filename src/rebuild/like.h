// trovink-midi --like ORIGINAL: the file the listing was made from, with
// the listing's edits applied and nothing else changed.
//
// The listing's lines are matched against the lines of the original's own
// listing (a longest common subsequence, lines compared without their
// trailing whitespace and line ends).  Both listings are rebuilt, each
// line's bytes known; a line that matches and rebuilds to the same bytes as
// its original gives back the original's bytes for it, hidden bytes
// included (the bytes after a text's NUL, past 1023 bytes of a meta event,
// the undefined F4/F9/FD, redundant bytes of a variable-length number, what
// follows the last track).  Every other line is written as it rebuilds, and
// the lengths of the tracks and of the RIFF chunks around it follow.  The
// file so made is listed again: where its listing is not that of the plain
// rebuild, the plain rebuild is written, with a note.
//
// Where the header lines differ, or fewer than half of the original's event
// lines are matched, the listing is rebuilt as without --like, with a note.
//
// rebuild_like() reads the listing once, in a stream, and holds neither
// listing whole where the original is plain (like_walk.h), the listing
// trovink's or trovink-utf8's (like.cpp and like_utf8.h tell how); it
// writes what rebuild_like_whole(), which holds them, writes
// (tests/rebuild/like_lean_test.cpp, the fuzzer).
#pragma once

#include <string_view>

#include "rebuild/rebuild.h"

namespace trovink::rebuild {

Outcome rebuild_like(const Options& options, std::string_view name, Source& listing, std::string_view original,
                     Sink& out, Sink& diagnostics);

// The same with the whole edited listing in memory, the original's listing
// and both rebuilds held whole: the way for the files and listings that
// rebuild_like() does not read in a stream (tests hold both to the same
// output).
Outcome rebuild_like_whole(const Options& options, std::string_view name, std::string edited, std::string_view original,
                           Sink& out, Sink& diagnostics);

}  // namespace trovink::rebuild
