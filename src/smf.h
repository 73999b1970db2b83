// Reading a Standard MIDI File: the header, the tracks, and the one byte
// source of the track data.  This header also declares the decoder contract
// that the channel, exclusive and meta decoders keep.
#pragma once

#include <array>

#include "input.h"
#include "output.h"
#include "widths.h"

namespace trovink::TROVINK_NS {

// The state of one listing.  Each run has its own; nothing is global.
struct Run {
  Run(Input& input, Writer& writer, Int mode) : in(input), out(writer), time_mode(mode) {}

  Input& in;
  Writer& out;
  Int time_mode;  // 0 delta time, anything else total time

  // Scratch space, zero at the start and never cleared: chunk headers are read
  // into its start, and the exclusive and meta decoders keep their first 1024
  // data bytes here, so a short event sees what earlier ones left behind.
  std::array<unsigned char, 1024> capture_buffer{};

  Long track_length = 0;      // declared length of the current track's data
  // read_byte calls since that data began; up to date whenever a read
  // reaches the input's fence (see read_byte), and so at every track end.
  Long track_bytes_read = 0;
  Int track_number = 0;       // current track, from 0
  Int track_count = 0;        // tracks announced by the file header
};

// A fatal error: the message line is printed where this is caught, the input
// is closed and the run ends with exit code 1.
struct Fatal {
  const char* message;
};
inline constexpr const char* kCantRead = "trovink:can't read";
inline constexpr const char* kNotMidi = "trovink:this file is not midi file";

// Thrown by read_byte when a track has ended and another is due; caught in
// print_tracks, which goes on with the next track chunk header.
struct TrackRestart {};

void print_header(Run& run);
void print_tracks(Run& run);

// Past the current track's end: prints the track-end line and, while the
// header announces more tracks, pushes `c` back and throws TrackRestart.
void end_of_track(Run& run, Int c);

// A read_byte that reaches the input's fence: counts the bytes taken since
// the fence was set and this one, handles the track's end, and sets the next
// fence.
Int read_counted(Run& run);

// The next byte of track data, 0 to 255, or -1 at end of input.  Every read
// counts toward the current track; a read past its declared length ends it.
// The fence of the input stands where the track's declared length runs out
// (or the buffer ends, if sooner), so the bytes before it need no counting
// one by one: they are counted when the next read reaches the fence.
inline Int read_byte(Run& run) {
  if (run.in.before_fence()) [[likely]]
    return static_cast<Int>(run.in.take());
  return read_counted(run);
}

// The decoders.  Each takes the first value of its event's data as read_byte
// gave it (0 to 255 or -1; for F0 and F7 the event's length, for FF the meta
// type), reads the rest of its event through read_byte, prints its fields
// right after the kind word with no line end, and returns the last value of
// its event (its argument when it reads nothing).
// The channel decoders (8n to En) are declared in channel.h.
Int print_exclusive(Int length, Run& run);         // F0: reads `length` bytes
Int print_escape(Int length, Run& run);            // F7: reads `length` bytes
Int print_meta(Int type, Run& run);                // FF: reads a length, then its bytes

}  // namespace trovink::TROVINK_NS
