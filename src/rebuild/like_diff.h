// The lines that --like's lean way matches: the longest common subsequence
// of the two listings' lines from the second on, found as the way that
// holds the listings whole finds it (like.cpp's match_lines: Myers'
// algorithm after the common ends are taken off, lines of the original not
// in the edited listing taken first), so both match the same lines.
//
// The edited listing comes as segments (like_lines.h): a copy of the
// original's lines that a path follows on its own diagonal is passed at
// once, so the time is that of the differences, not of the lines.  The
// path's record is kept every 64 steps and the steps between made again on
// the way back: memory in the square of the differences over 64 (8 MiB at
// most for 4000 of them), not in their square.
#pragma once

#include <cstdint>
#include <vector>

#include "rebuild/like_lines.h"

namespace trovink::rebuild::like {

// Lines a + j of the original and b + j of the edited listing match, for j
// from 0 to count - 1 (indices from 0, the file name's line).
struct Match {
  std::uint64_t a, b, count;
};

// The matches in order; false when more than `most` lines differ.
bool match_lines(const OriginalLines& a, const EditedListing& b, std::uint64_t most, std::vector<Match>& matches);

}  // namespace trovink::rebuild::like
