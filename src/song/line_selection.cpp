#include "song/line_selection.h"

namespace trovink::song {

bool selection_keeps(const Selection& selection, const Song& song, const EventLine& e) {
  if (!selection.any()) return true;
  Place place;
  const bool placed = song.timeline(e.track_index).place(e.tick, place);
  return selection.keeps(e, placed ? &place : nullptr);
}

SelectionFirst::SelectionFirst(const Selection& selection, SelectionFindings& f, bool measuring, QuickReader::Words words)
    : selection_(selection), f_(f), reader_(words), measuring_(measuring) {
  if (measuring)
    f.song.begin_measure();
  else
    f.song.begin();
  f.kept_tracks.clear();
}

void SelectionFirst::line(const unsigned char* p, std::size_t n) {
  reader_.read(p, n, e_);
  if (measuring_)
    f_.song.measure(e_);
  else
    f_.song.take(e_, reader_.format(), reader_.division());
  if (e_.role == Role::event && selection_.any() && selection_keeps(selection_, f_.song, e_)) {
    if (f_.kept_tracks.size() <= e_.track_index) f_.kept_tracks.resize(e_.track_index + 1);
    f_.kept_tracks[e_.track_index] = true;
  }
}

bool SelectionLines::keeps(const EventLine& e) {
  if (!selection_.any()) return true;
  switch (e.role) {
    case Role::header:
    case Role::message:
      return true;
    case Role::track_header:
      event_kept_ = track_kept(e);
      return event_kept_;
    case Role::track_end:
      return track_kept(e);
    case Role::event:
      event_kept_ = selection_keeps(selection_, f_.song, e);
      return event_kept_;
    case Role::event_more:
      return event_kept_;
    case Role::other:
      return e.track < 0 || event_kept_;
  }
  return true;
}

}  // namespace trovink::song
