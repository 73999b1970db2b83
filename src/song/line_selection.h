// The lines of a listing that a selection keeps, as trovink-utf8's
// --channel, --kind, --track and --bar show them (and the page's
// selection).  The listing is read twice: the first read of every line
// (SelectionFirst) finds the time lines and the tracks that hold a kept
// event; the second (SelectionLines) tells each line in turn whether it is
// kept: the header's lines and the messages always, a track's header and
// end when the track holds a kept event, an event's lines (its first and
// those that continue it) when the event is kept.  Both read the lines as
// QuickReader does.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "song/events.h"
#include "song/quick.h"
#include "song/selection.h"
#include "song/song.h"
#include "trovink.h"

namespace trovink::song {

struct SelectionFindings {
  Song song;
  std::vector<bool> kept_tracks;
};

// Whether the selection keeps the event of `e` (its first line).
bool selection_keeps(const Selection& selection, const Song& song, const EventLine& e);

// The first read (`measuring`: the read that takes the widths again, over
// the time lines already found).
class SelectionFirst {
 public:
  SelectionFirst(const Selection& selection, SelectionFindings& f, bool measuring, QuickReader::Words words);
  // Each line of the listing in turn, without its line end.
  void line(const unsigned char* p, std::size_t n);
  // The same read of the MIDI file `midi` itself, where it is a plain one
  // (midi_scan.h) and its name (as its listing's filename= line shows it)
  // holds no line feed, in place of the lines of its listing; `sixteen`:
  // the listing is trovink16's.  False where it is not: the findings are
  // then of no use.
  bool midi(Source& midi, std::string_view listed_name, bool sixteen);

 private:
  const Selection& selection_;
  SelectionFindings& f_;
  QuickReader reader_;
  EventLine e_;
  bool measuring_;
};

// The second read: a line read by QuickReader, the lines in order.
class SelectionLines {
 public:
  SelectionLines(const Selection& selection, const SelectionFindings& f) : selection_(selection), f_(f) {}
  bool keeps(const EventLine& e);

 private:
  bool track_kept(const EventLine& e) const {
    return e.track_index < f_.kept_tracks.size() && f_.kept_tracks[e.track_index];
  }
  const Selection& selection_;
  const SelectionFindings& f_;
  bool event_kept_ = true;
};

}  // namespace trovink::song
