// The track-end reads that the decoders make: a read at the track's
// declared end prints the track-end line there.
#include "decode/run.h"
#include "form/words.h"

namespace trovink::TROVINK_NS {

Int read_at_fence(Run& run) {
  bool past_end = false;
  const auto c = static_cast<Int>(run.track.read_at_fence(past_end));
  if (past_end) end_of_track(run, c);
  return c;
}

void end_of_track(Run& run, Int c) {
  run.out.lit(form::kTrackEnd);
  run.out.dec(run.track_number);
  run.out.lit(form::kEnd);
  run.out.newline();
  run.track_number = wrap_int(static_cast<std::uint32_t>(run.track_number) + 1u);
  if (run.track_number < run.track_count) {
    if (c != -1) run.in.unget();
    throw TrackRestart{};
  }
}

}  // namespace trovink::TROVINK_NS
