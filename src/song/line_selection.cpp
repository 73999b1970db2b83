#include "song/line_selection.h"

#include <algorithm>
#include <climits>

#include "song/midi_scan.h"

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

namespace {

// What scan_midi gives, to the time lines and the kept tracks as the lines
// of the listing give it.  Without a selection, an event that holds no
// tempo or signature only counts by its tick: the latest is given the time
// line before the next tempo or signature, which decides on it, and at the
// track's end.
struct FirstScan {
  const Selection& selection;
  SelectionFindings& f;
  bool measuring;
  bool plain = !measuring && !selection.any();  // (the events' ticks alone count)
  std::int64_t format = 1;
  std::uint32_t division = 0;
  std::size_t index = 0;
  std::int64_t timed = INT64_MIN;  // the latest tick not yet given

  void time() {
    if (timed != INT64_MIN) f.song.take_plain(index, static_cast<std::int32_t>(timed));
    timed = INT64_MIN;
  }
  void take(const EventLine& e) {
    if (measuring)
      f.song.measure(e);
    else
      f.song.take(e, format, division);
    if (e.role == Role::event && selection.any() && selection_keeps(selection, f.song, e)) {
      if (f.kept_tracks.size() <= e.track_index) f.kept_tracks.resize(e.track_index + 1);
      f.kept_tracks[e.track_index] = true;
    }
  }
  void header(int fmt, int, std::uint32_t d) {
    format = fmt;
    division = d;
  }
  void track(std::size_t i) {
    time();
    index = i;
    take(scanned::track_header(i));
  }
  void channels(const ChannelMessage* m, std::size_t n) {
    for (const ChannelMessage* const end = m + n; m != end; ++m) {
      if (plain)
        timed = std::max<std::int64_t>(timed, m->tick);
      else
        take(scanned::channel(index, m->tick, m->status));
    }
  }
  void exclusive(std::int32_t tick, int, const midi_scan::Capture&) {
    if (plain)
      timed = std::max<std::int64_t>(timed, tick);
    else
      take(scanned::event(index, tick, Kind::exclusive, -1));
  }
  void meta(std::int32_t tick, int type, std::uint32_t length, const midi_scan::Capture& capture) {
    if (plain && !scanned::times(type, length)) {
      timed = std::max<std::int64_t>(timed, tick);
      return;
    }
    time();
    take(scanned::meta(index, tick, type, length, capture.data()));
  }
};

}  // namespace

bool SelectionFirst::midi(Source& midi, std::string_view listed_name, bool sixteen) {
  if (listed_name.find('\n') != std::string_view::npos) return false;
  FirstScan scan{selection_, f_, measuring_};
  if (!scan_midi(midi, sixteen, scan)) return false;
  scan.time();
  return true;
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
