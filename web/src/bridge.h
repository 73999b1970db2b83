// What the module tells the worker's script while a call runs (bridge.cpp,
// the one file that names Emscripten): the lines shown so far, and the
// blocks of a save.
#pragma once

#include <cstddef>

#include "view.h"

namespace trovink::web::bridge {

// How many lines have been shown so far.
void progress(std::size_t lines);
// The listing's bytes again, in blocks (kind 1); returns the exit code.
int save(const View& view);
// The text as shown, UTF-8 with LF line ends, in blocks (kind 3).
void save_shown(View& view);
// What trovink-utf8 prints for the selection, in blocks (kind 3).
void save_selection(View& view, const Picked& picked);
// The MIDI file rebuilt from the lines shown, in blocks (kind 4); returns
// the exit code (the messages are the View's).
int save_midi(View& view, const char* listing_name);

}  // namespace trovink::web::bridge
