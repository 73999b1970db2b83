// The decode layer's contract: the state of one run, read_byte (the one
// source of the track data), the fatal errors, and the decoders that the
// track loop calls.  end_of_track and read_at_fence, the reads at a track's
// declared end that print its track-end line, are defined beside it
// (decode/run.cpp), for the decoders and the track loop (smf/track.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "io/input.h"
#include "text/writer.h"
#include "decode/track_data.h"
#include "text/widths.h"

namespace trovink::TROVINK_NS {

// The state of one listing.  Each run has its own; nothing is global.
struct Run {
  Run(Input& input, Writer& writer, Int mode) : in(input), out(writer), track(input), time_mode(mode) {}

  Input& in;
  Writer& out;
  TrackData track;  // the current track's data: read through read_byte
  Int time_mode;    // 0 delta time, anything else total time

  // Scratch space, zero at the start and never cleared: chunk headers are read
  // into its start, and the exclusive and meta decoders keep their first 1024
  // data bytes here, so a short event sees what earlier ones left behind.
  std::array<unsigned char, 1024> capture_buffer{};

  Int track_number = 0;  // current track, from 0
  Int track_count = 0;   // tracks announced by the file header

  // For the run's outcome: the number of the track whose chunk header was
  // read last, if any, and in a RIFF file the file offset where the data
  // chunk ends by its size.
  bool in_tracks = false;
  Int last_track = 0;
  std::uint64_t wrapper_end = UINT64_MAX;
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

// A message with a status from F0 to FF (decode/system.cpp), after the time
// column: prints its kind word and fields with no line end, and returns the
// event's last value (the status when it reads nothing).
Int print_system_message(Int status, Run& run);

// Past the current track's end: prints the track-end line and, while the
// header announces more tracks, pushes `c` back and throws TrackRestart.
void end_of_track(Run& run, Int c);

// A read_byte at the fence of the track's data (see TrackData): the track's
// end when the read goes past it.
Int read_at_fence(Run& run);

// The next byte of track data, 0 to 255, or -1 at end of input.  Every read
// counts toward the current track; a read past its declared length ends it
// (TrackData holds the rule).
// Read through a cursor of its own, the one face of the track's data: live
// for this read alone.
inline Int read_byte(Run& run) {
  TrackData::Cursor in(run.track);
  if (in.before_fence()) [[likely]] {
    const auto c = static_cast<Int>(in.take());
    in.sync();
    return c;
  }
  in.sync();
  return read_at_fence(run);
}
// The track loop's line: the writer's position and the track data's, held
// in registers by the loop (Writer::Cursor, TrackData::Cursor).  sync() puts
// both back where the rest of the run reads them, before any call that may
// read or write; resume() takes them up again after it.
struct TrackLine {
  explicit TrackLine(Run& run) : out(run.out), in(run.track) {}
  void sync() {
    out.sync();
    in.sync();
  }
  void resume() {
    out.resume();
    in.resume();
  }
  Writer::Cursor out;
  TrackData::Cursor in;
};

// read_byte for the track loop: a read at the fence may end the track, and
// its line goes through the writer.
inline Int read_byte(Run& run, TrackLine& line) {
  if (line.in.before_fence()) [[likely]]
    return static_cast<Int>(line.in.take());
  line.sync();
  const Int c = read_at_fence(run);
  line.resume();
  return c;
}

// The decoders.  Each takes the first value of its event's data as read_byte
// gave it (0 to 255 or -1; for F0 and F7 the event's length, for FF the meta
// type), reads the rest of its event through read_byte, prints its fields
// right after the kind word with no line end, and returns the last value of
// its event (its argument when it reads nothing).
// The channel decoders (8n to En) are declared in decode/channel.h.
Int print_exclusive(Int length, Run& run);         // F0: reads `length` bytes
Int print_escape(Int length, Run& run);            // F7: reads `length` bytes
Int print_meta(Int type, Run& run);                // FF: reads a length, then its bytes

}  // namespace trovink::TROVINK_NS
