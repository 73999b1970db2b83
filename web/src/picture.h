// The song at a glance, as the page draws it above the listing: the notes
// of each track at their pitch and length, the tempo map, the time
// signatures, the markers, the lyrics and the exclusive messages, each with
// the row of its line, from the lines shown (the listing as edited), and
// the key signatures.
//
// Picture reads every row once (begin(), line() for each row in order,
// finish(); or read()), through the song module: song/quick.h reads each
// line as trovink-utf8's selection does, song/song.h gathers the time
// lines, song/notes.h pairs the notes.  It keeps the notes and the points
// of the lanes (a tick and a row each, never a text: a text is read from
// its line when it is drawn) and, every kCheckRows rows, the reader's
// state, so that the place of any row is found by reading at most that
// many lines again.
//
// A frame is what the page draws of the ticks [from, to) across `width`
// pixel columns, aggregated by column so that its size does not grow with
// the song's: for each track a grid of its keys (highest first; as many
// keys to a row as make at most the rows asked for, the pixel rows of the
// track's lane) by column, each cell the channel of a note sounding there
// (1 to 16, 0: none; 0x40 where a note begins in that column); for the
// lanes of points, the first point in each column that has any, with how
// many it has, its row and its text; the tempo's lowest and highest BPM in
// each column; and the marks of the rulers (bars, beats, clock time) with
// their labels.  The rulers and the tempo are those of one time line: in
// format 2, where each track has its own, the ruler track's (frame()'s
// `ruler`), and the signatures shown are that track's too; each track's
// notes stand at its own ticks.  A song of many notes keeps an overview of them too (see
// overview_ticks()), from which the frames of many notes to a column are
// made.  The answers stay in the Picture's buffers until the next call of
// their kind.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "edits.h"
#include "shown.h"
#include "song/events.h"
#include "song/notes.h"
#include "song/quick.h"
#include "song/song.h"

namespace trovink::web {

// Row `row` of the lines shown; `scratch` may hold it.
using LineOf = std::function<std::string_view(std::size_t row, std::string& scratch)>;

class Picture {
 public:
  static constexpr std::size_t kCheckRows = 4096;

  // The lanes of points, in the order the page draws them.
  enum PointLane : std::uint32_t { kSignatures, kMarkers, kLyrics, kExclusive, kKeys, kPointLanes };
  // The marks of the rulers.
  enum MarkKind : std::uint32_t { kBar, kBeat, kClock };

  struct Note {
    std::int32_t start = 0, end = 0;
    std::uint32_t row = 0;  // its note-on's
    std::uint8_t key = 0, channel = 0, velocity = 0;
  };
  struct Point {
    std::int32_t tick = 0;
    std::uint32_t row = 0;
    // A time signature's numerator * 256 + the power of its denominator; a
    // key signature's sharps (negative: flats) * 256 + 1 for minor.
    std::int32_t value = 0;
    std::uint32_t track = 0;  // its track's index
  };
  struct Track {
    std::string number, name;  // as the listing writes them; its first track name
    std::uint32_t row = 0;     // its header's
    std::vector<Note> notes;   // in order of start
    int lowest = -1, highest = -1;  // keys, -1: no note
    std::bitset<128> played;        // the keys it plays
    std::int64_t last = 0;          // its latest tick
    // The notes longer than long_ticks, which any frame looks at; the
    // others are found from where they may begin.
    std::vector<std::uint32_t> long_notes;
    std::int64_t long_ticks = 0;
    std::size_t overview = 0;  // its cells in the overview
    std::size_t rows() const { return lowest < 0 ? 0 : static_cast<std::size_t>(highest - lowest + 1); }
  };

  // Reading the rows (`rows` of them): each as Shown keeps it, its leading
  // spaces apart.
  void begin(std::size_t rows = 0);
  void line(std::size_t spaces, std::string_view rest);
  void finish();
  // The same for every line shown, as edited.
  void read(const Shown& shown, const Edits& edits);

  const std::vector<Track>& tracks() const { return tracks_; }
  const std::vector<Point>& points(PointLane lane) const { return points_[lane]; }
  // The latest tick of any event (0 for none), and where a frame of the
  // whole song ends: a little after it.
  std::int64_t last_tick() const { return last_tick_; }
  std::int64_t end_tick() const {
    return last_tick_ + std::max<std::int64_t>({1, last_tick_ / 100, static_cast<std::int64_t>(division_ / 4)});
  }
  std::uint32_t division() const { return division_; }
  bool smpte() const { return song_.timeline(0).smpte(); }
  // Each track has a time line of its own (format 2).
  bool per_track() const { return song_.per_track(); }
  // The slowest and fastest tempo in force anywhere, in any time line (0
  // with no clock).
  double lowest_bpm() const { return lowest_bpm_; }
  double highest_bpm() const { return highest_bpm_; }

  // The overview of a song of kOverviewNotes notes or more: kOverviewBuckets
  // buckets at its finest (fewer where its cells would be more than
  // kOverviewCells), and levels of buckets twice as long again and again.
  // A frame of as many ticks to a column as its finest bucket has, or more,
  // is made from it.  overview_ticks(): the finest bucket's, 0 for none.
  static constexpr std::size_t kOverviewNotes = 1 << 16, kOverviewBuckets = 1 << 14, kOverviewCells = std::size_t{1} << 24;
  std::int64_t overview_ticks() const { return bucket_ticks_; }

  // The frame of ticks [from, to) in `width` columns (at most kMaxWidth),
  // each track's grid at most `rows_at_most` rows (0: a row a key), the
  // rulers' labels at least `spacing` columns apart, the rulers and the
  // tempo of track `ruler`'s time line (in format 2; one for all else).
  static constexpr std::uint32_t kMaxWidth = 8192;
  void frame(double from, double to, std::uint32_t width, std::uint32_t spacing, std::uint32_t rows_at_most, const LineOf& line,
             std::size_t ruler = 0);
  std::size_t ruler() const { return ruler_; }
  std::uint32_t width() const { return width_; }
  // Each track's grid: grid_rows(i) rows of width() columns, at grid_at(i).
  const std::vector<std::uint8_t>& grid() const { return grid_; }
  std::size_t grid_at(std::size_t track) const { return grid_at_[track]; }
  std::size_t grid_rows(std::size_t track) const { return grid_rows_[track]; }
  // The points drawn: kPointFields numbers each.
  enum PointField : std::size_t { kPointLane, kPointColumn, kPointCount, kPointRow, kPointText, kPointTextSize, kPointTick, kPointFields };
  const std::vector<std::uint32_t>& drawn_points() const { return drawn_; }
  // Two numbers a column: the lowest and the highest BPM (NaN: no clock).
  const std::vector<float>& tempo() const { return tempo_; }
  // The marks: kMarkFields numbers each (a label's text in text()).
  enum MarkField : std::size_t { kMarkKind, kMarkTick, kMarkText, kMarkTextSize, kMarkFields };
  const std::vector<double>& marks() const { return marks_; }
  const std::string& text() const { return text_; }

  // Where row `row` stands: its event's tick (-1: none, a header line),
  // its track's index, and when it is a note's note-on that note.
  struct Place {
    double tick = -1;
    double track = -1;
    double key = -1, start = -1, end = -1;  // the note's, -1: none
  };
  const Place& place(std::size_t row, const LineOf& line);

  // The row of the note of track `track` nearest to key `key` among those
  // sounding in [from, to] with a key from low to high (the one sounding
  // at `at` first); -1: none.
  std::int64_t pick(std::size_t track, double from, double to, double at, int low, int high, int key) const;
  // The same, as the note's index in its track's notes.
  std::int64_t pick_note(std::size_t track, double from, double to, double at, int low, int high, int key) const;

  // What a note is, as its tip tells it: its note name as the listing
  // writes it ("C 4", "F#-1"), its start in bars ("2:01:000", none with an
  // SMPTE division) and clock time ("0:00:02.000") by its track's time
  // line, tab-separated; `length_ms` its length in milliseconds (-1: no
  // clock).
  const std::string& note_text(std::size_t track, std::size_t note, std::int64_t& length_ms);

 private:
  void end_track();
  Track& track();
  // The line read (its event's word at `word`, 0: none), and a note's
  // line from its "ch=".
  void taken(const unsigned char* p, std::size_t n, std::size_t word);
  void note_line(const unsigned char* q, std::size_t n, std::int32_t tick, int channel);
  void make_overview(std::size_t rows);
  void draw_notes(double from, double to);
  void draw_overview(double from, double per_column);
  const std::vector<std::uint8_t>& merged_level(std::size_t l);
  void draw_points(double from, double to, const LineOf& line);
  void draw_tempo(double from, double to);
  void draw_marks(double from, double to, std::uint32_t spacing);
  void mark(MarkKind kind, double tick, std::string_view label);
  const song::Timeline& ruler_time() const { return song_.timeline(ruler_); }

  // Reading.
  song::QuickReader reader_{song::QuickReader::Words::utf8};
  song::EventLine e_;
  song::Song song_;
  song::NotePairs pairs_;
  std::size_t row_ = 0, rows_ = 0;
  bool in_track_ = false, named_ = false;
  bool timed_ = false;          // the time lines were begun
  Track* current_ = nullptr;    // the track being read
  enum class NoteWord : std::uint8_t { on, off, after };
  NoteWord note_word_ = NoteWord::on;  // the note status in force
  struct Check {
    std::size_t row;
    song::QuickReader reader;
  };
  std::vector<Check> checks_;
  std::string whole_;  // a line with its leading spaces

  // What was read.
  std::vector<Track> tracks_;
  std::vector<Point> points_[kPointLanes];
  std::int64_t last_tick_ = 0;
  std::uint32_t division_ = 0;
  double lowest_bpm_ = 0, highest_bpm_ = 0;
  struct Level {
    std::size_t at, buckets;
  };
  std::vector<Level> levels_;
  std::int64_t bucket_ticks_ = 0;  // of level 0; 0: no overview
  std::vector<std::uint8_t> overview_;
  std::vector<std::uint32_t> spans_;
  // The overview's levels with keys merged into rows, for these rows.
  std::vector<std::size_t> merged_rows_, merged_at_;
  std::size_t merged_rows_total_ = 0;
  std::vector<std::vector<std::uint8_t>> merged_;

  // The last frame.
  std::uint32_t width_ = 0;
  std::size_t ruler_ = 0;
  double scale_ = 0;  // columns per tick
  std::vector<std::uint8_t> grid_;
  std::vector<std::size_t> grid_at_, grid_rows_;
  std::vector<std::uint32_t> drawn_;
  std::vector<float> tempo_;
  std::vector<double> marks_;
  std::string text_;
  std::string scratch_;
  std::string note_text_;
  Place place_;
};

}  // namespace trovink::web
