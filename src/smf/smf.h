// The smf layer: the file header and the tracks of a Standard MIDI File.
//
// Owns the RIFF wrapper and the file header (header.cpp), the chunk headers
// (chunks.h) and the track loop with its time column (track.cpp).  May
// include io/, text/, decode/ and trovink.h.
#pragma once

#include "decode/run.h"

namespace trovink::TROVINK_NS {

void print_header(Run& run);  // the RIFF wrapper, if any, and the file header
void print_tracks(Run& run);  // every track chunk, to the end of the input

}  // namespace trovink::TROVINK_NS
