#include "picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "form/channel_names.h"
#include "song/summary.h"

namespace trovink::web {

namespace {

using Byte = unsigned char;
using trovink::song::Kind;
using trovink::song::Role;

// The value of each byte as a hexadecimal digit, -1 for none; the same
// with a space for a leading zero.
constexpr auto kHex = [] {
  std::array<std::int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  return t;
}();
constexpr auto kHexHigh = [] {
  auto t = kHex;
  t[' '] = 0;
  return t;
}();

int hex_digit(Byte c) { return kHex[c]; }

// "%2x" (a space for a leading zero) at p[at]; -1 when it is not one.
int hex2(const Byte* p, std::size_t n, std::size_t at) {
  if (at + 2 > n) return -1;
  const int hi = kHexHigh[p[at]], lo = kHex[p[at + 1]];
  return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}

// Four bytes as one number, and the same of a text's first four.
std::uint32_t four(const Byte* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
constexpr std::uint32_t four(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<Byte>(s[0])) | static_cast<std::uint32_t>(static_cast<Byte>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<Byte>(s[2])) << 16 | static_cast<std::uint32_t>(static_cast<Byte>(s[3])) << 24;
}

bool at(const Byte* p, std::size_t n, std::size_t i, const char* s) {
  const std::size_t k = std::strlen(s);
  return i + k <= n && std::memcmp(p + i, s, k) == 0;
}

// Where an event line's word begins, after its time column ("%9ld ", wider
// for a time of more digits); 0 for none.
std::size_t after_time(const Byte* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  if (i < n && p[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
  return i == digits || i >= n || p[i] != ' ' ? 0 : i + 1;
}

// A meta event's text, from `word` ("meta t=x 5 l=x 6 lyric  =TEXT"): what
// follows its label, to the line's end.
std::string_view meta_text(const Byte* p, std::size_t n, std::size_t word) {
  std::size_t j = word + 14;  // after "meta t=xTT l=x"
  if (!at(p, n, word + 10, " l=x")) return {};
  if (j < n && p[j] == ' ') ++j;
  while (j < n && hex_digit(p[j]) >= 0) ++j;
  j += 1 + 8;  // a space and the label, "lyric  ="
  if (j > n) return {};
  return {reinterpret_cast<const char*>(p + j), n - j};
}

// An exclusive message's name ("F0_sts l=5 ... ;NAME "), else its word and
// bytes.
std::string_view exclusive_name(const Byte* p, std::size_t n, std::size_t word) {
  const auto* semi = static_cast<const Byte*>(std::memchr(p + word, ';', n - word));
  std::size_t from = semi == nullptr ? word : static_cast<std::size_t>(semi - p) + 1, to = n;
  while (to > from && p[to - 1] == ' ') --to;
  return {reinterpret_cast<const char*>(p + from), to - from};
}

// At most `max` bytes of a UTF-8 text, cut before a character.
std::string_view cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t k = max;
  while (k > 0 && (static_cast<Byte>(s[k]) & 0xC0) == 0x80) --k;
  return s.substr(0, k);
}

const Byte* bytes(std::string_view s) { return reinterpret_cast<const Byte*>(s.data()); }

// The kind of a channel event's word ("nt_on", "contc", ...), as the
// listing's reader tells it (song/quick.h); `running` for "-----".
Kind channel_word(const Byte* w, bool& running) {
  running = false;
  switch (four(w)) {
    case four("nt_o"):
      return w[4] == 'n' ? Kind::note : Kind::none;
    case four("n_of"):
      return w[4] == 'f' ? Kind::note : Kind::none;
    case four("afte"):
      return w[4] == 'r' ? Kind::note : Kind::none;
    case four("cont"):
      return w[4] == 'c' ? Kind::control : Kind::none;
    case four("c_pr"):
      return w[4] == 's' ? Kind::pressure : Kind::none;
    case four("prog"):
      return w[4] == 'c' ? Kind::program : Kind::none;
    case four("pitc"):
      return w[4] == 'h' ? Kind::bend : Kind::none;
    case four("----"):
      running = w[4] == '-';
      return Kind::none;
    default:
      return Kind::none;
  }
}

}  // namespace

void Picture::begin(std::size_t rows) {
  reader_.reset();
  song_.begin();
  pairs_.begin_track();
  row_ = 0;
  rows_ = rows;
  in_track_ = named_ = timed_ = false;
  current_ = nullptr;
  note_word_ = NoteWord::on;
  checks_.clear();
  tracks_.clear();
  for (auto& p : points_) p.clear();
  last_tick_ = 0;
  division_ = 0;
  lowest_bpm_ = highest_bpm_ = 0;
  overview_.clear();
  bucket_ticks_ = 0;
  merged_rows_.clear();
  merged_.clear();
}

Picture::Track& Picture::track() {
  if (tracks_.empty()) tracks_.emplace_back();
  current_ = &tracks_.back();
  return tracks_.back();
}

void Picture::end_track() {
  if (!in_track_) return;
  Track& t = track();
  pairs_.event(t.last);
  for (const song::Note& n : pairs_.end_track()) t.notes[n.tag].end = static_cast<std::int32_t>(n.end);
  in_track_ = false;
}

void Picture::note_line(const Byte* q, std::size_t n, std::int32_t tick, int channel) {
  // "ch=0 nt_on k=x3c v=x64": the word of a running status is the one in force.
  if (n < 22 || four(q + 10) != four(" k=x") || four(q + 16) != four(" v=x")) return;
  if (q[5] != '-') note_word_ = q[5] == 'a' ? NoteWord::after : q[6] == 't' ? NoteWord::on : NoteWord::off;
  const int key = hex2(q, n, 14), velocity = hex2(q, n, 20);
  if (key < 0 || key > 127 || velocity < 0 || note_word_ == NoteWord::after) return;
  const bool on = note_word_ == NoteWord::on;
  Track& t = *current_;
  std::uint32_t tag = 0;
  if (on && velocity > 0) {
    tag = static_cast<std::uint32_t>(t.notes.size());
    Note note;
    note.start = note.end = tick;
    note.row = static_cast<std::uint32_t>(row_);
    note.key = static_cast<std::uint8_t>(key);
    note.channel = static_cast<std::uint8_t>(channel & 15);
    note.velocity = static_cast<std::uint8_t>(velocity);
    t.notes.push_back(note);
    t.played[static_cast<std::size_t>(key)] = true;
    if (t.lowest < 0 || key < t.lowest) t.lowest = key;
    if (key > t.highest) t.highest = key;
  }
  song::Note ended;
  if (pairs_.note(tick, channel, key, velocity, on, ended, tag)) t.notes[ended.tag].end = static_cast<std::int32_t>(ended.end);
}

void Picture::line(std::size_t spaces, std::string_view rest) {
  if (row_ % kCheckRows == 0) checks_.push_back(Check{row_, reader_});
  const Byte* p = bytes(rest);
  const std::size_t n = rest.size();
  // Most lines are a channel event's, "%9ld ch=%x WORD": read here from
  // their digits on, as the reader would read them whole.
  const std::size_t k = 9 - spaces;  // the digits, with 1 to 8 spaces
  if (timed_ && current_ != nullptr && spaces - 1 < 8 && n >= k + 11 && four(p + k) == four(" ch=") && p[k + 5] == ' ') {
    const int channel = hex_digit(p[k + 4]);
    std::int64_t time = 0;
    bool digits = channel >= 0;
    for (std::size_t i = 0; i < k; ++i) {
      const unsigned d = p[i] - unsigned{'0'};
      digits = digits && d <= 9;
      time = time * 10 + d;
    }
    if (digits) {
      bool running;
      Kind kind = channel_word(p + k + 6, running);
      const std::int32_t tick = reader_.channel_line(time, channel, kind, running);
      Track& t = *current_;
      if (tick > t.last) t.last = tick;
      if (tick > last_tick_) last_tick_ = tick;
      if (kind == Kind::note) note_line(p + k + 1, n - k - 1, tick, channel);
      ++row_;
      return;
    }
  }
  whole_.assign(spaces, ' ');
  whole_ += rest;
  const Byte* w = bytes(whole_);
  reader_.read(w, whole_.size(), e_);
  taken(w, whole_.size(), e_.role == Role::event ? after_time(w, whole_.size()) : 0);
  ++row_;
}

void Picture::read(const Shown& shown, const Edits& edits) {
  begin(edits.rows());
  const auto take = [this](std::size_t spaces, std::string_view rest) { line(spaces, rest); };
  if (!edits.edited()) {
    shown.each_line(0, shown.lines(), take);
  } else {
    edits.each([&](std::size_t, std::size_t from, std::size_t count) { shown.each_line(from, from + count, take); },
               [&](std::size_t, const std::string& text) {
                 const std::size_t spaces = std::min(text.find_first_not_of(' '), text.size());
                 line(spaces, std::string_view(text).substr(spaces));
               });
  }
  finish();
}

void Picture::taken(const Byte* p, std::size_t n, std::size_t word) {
  // The time lines need only the tempos and signatures, and where the
  // tracks begin.
  const bool starts = !timed_ && (e_.role == Role::track_header || e_.role == Role::event || e_.role == Role::event_more);
  if (starts || e_.tempo != 0 || e_.numerator >= 0) {
    song_.take(e_, reader_.format(), reader_.division());
    timed_ = true;
  }
  if (e_.role == Role::event) {
    if (current_ == nullptr) current_ = &track();
    Track& t = *current_;
    in_track_ = true;
    if (e_.tick > t.last) t.last = e_.tick;
    if (e_.tick > last_tick_) last_tick_ = e_.tick;
    if (word == 0) return;
    if (e_.kind == Kind::note) {
      note_line(p + word, n - word, e_.tick, e_.channel);
    } else if (e_.kind == Kind::exclusive) {
      points_[kExclusive].push_back(Point{e_.tick, static_cast<std::uint32_t>(row_), 0, static_cast<std::uint32_t>(e_.track_index)});
    } else if (e_.kind == Kind::meta) {
      if (e_.meta_type == 3 && !named_) {
        t.name = meta_text(p, n, word);
        named_ = true;
      }
      const auto track = static_cast<std::uint32_t>(e_.track_index);
      const Point point{e_.tick, static_cast<std::uint32_t>(row_), 0, track};
      if (e_.meta_type == 5) points_[kLyrics].push_back(point);
      if (e_.meta_type == 6) points_[kMarkers].push_back(point);
      if (e_.numerator >= 0) points_[kSignatures].push_back(Point{e_.tick, point.row, e_.numerator * 256 + e_.power, track});
      // "meta t=x59 l=x 2 scale  =  2  0": sharps (a byte, negative for
      // flats) and minor.
      if (e_.meta_type == 0x59 && hex2(p, n, word + 14) == 2 && at(p, n, word + 16, " scale  =")) {
        const int sharps = word + 25 < n && p[word + 25] == ' ' ? hex2(p, n, word + 26) : -1;
        const int minor = word + 28 < n && p[word + 28] == ' ' ? hex2(p, n, word + 29) : -1;
        if (sharps >= 0 && minor >= 0)
          points_[kKeys].push_back(Point{e_.tick, point.row, static_cast<std::int8_t>(sharps) * 256 + (minor != 0 ? 1 : 0), track});
      }
    }
  } else if (e_.role == Role::track_header) {
    end_track();
    Track t;
    t.row = static_cast<std::uint32_t>(row_);
    // "track N data length=L": a note takes six bytes or more, its note-on
    // and its note-off.
    const std::string_view s(reinterpret_cast<const char*>(p), n);
    const std::size_t data = s.find(" data length=");
    if (data != std::string_view::npos && data > 6) {
      t.number = s.substr(6, data - 6);
      std::size_t length = 0;
      for (std::size_t i = data + 13; i < n && p[i] >= '0' && p[i] <= '9' && length < rows_ * 6; ++i) length = length * 10 + (p[i] - '0');
      t.notes.reserve(std::min(length / 6, rows_));
    }
    tracks_.push_back(std::move(t));
    current_ = &tracks_.back();
    in_track_ = true;
    named_ = false;
    note_word_ = NoteWord::on;
    pairs_.begin_track();
  }
}

void Picture::finish() {
  end_track();
  division_ = reader_.division();
  const auto by_start = [](const Note& a, const Note& b) { return a.start < b.start; };
  const std::int64_t long_ticks = std::max<std::int64_t>(1, (last_tick_ + 1) / 256);
  std::size_t notes = 0, rows = 0;
  for (Track& t : tracks_) {
    // In order of start, as a track's lines are (but for lines edited so).
    if (!std::is_sorted(t.notes.begin(), t.notes.end(), by_start)) std::stable_sort(t.notes.begin(), t.notes.end(), by_start);
    t.long_ticks = long_ticks;
    t.long_notes.clear();
    for (std::size_t i = 0; i < t.notes.size(); ++i)
      if (t.notes[i].end - t.notes[i].start > long_ticks) t.long_notes.push_back(static_cast<std::uint32_t>(i));
    notes += t.notes.size();
    rows += t.rows();
  }
  for (auto& points : points_)
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.tick < b.tick; });
  for (std::size_t k = 0; k < std::max<std::size_t>(1, song_.timelines()); ++k) {
    const song::Timeline& time = song_.timeline(k);
    if (time.smpte() || division_ == 0) break;
    const auto& tempos = time.tempos();
    for (std::size_t i = 0; i < tempos.size(); ++i) {
      if (i + 1 < tempos.size() && tempos[i + 1].tick == tempos[i].tick) continue;  // replaced where it stands
      const double bpm = 60000000.0 / tempos[i].us;
      lowest_bpm_ = lowest_bpm_ == 0 ? bpm : std::min(lowest_bpm_, bpm);
      highest_bpm_ = std::max(highest_bpm_, bpm);
    }
  }
  if (notes >= kOverviewNotes) make_overview(rows);
}

// The notes in buckets of bucket_ticks_, and of twice as many ticks again
// and again: each bucket a column of the track's keys as a frame's grid has
// them.  A frame of many notes to a column is made from these.  A track's
// cells are at t.overview: level l's from levels_[l].at * rows(), row by
// row of levels_[l].buckets.
void Picture::make_overview(std::size_t rows) {
  std::size_t buckets = kOverviewBuckets;
  while (buckets > 256 && buckets * rows * 2 > kOverviewCells) buckets /= 2;
  bucket_ticks_ = std::max<std::int64_t>(1, (last_tick_ + static_cast<std::int64_t>(buckets)) / static_cast<std::int64_t>(buckets));
  levels_.clear();
  std::size_t size = 0;
  for (auto n = static_cast<std::size_t>(last_tick_ / bucket_ticks_ + 1);; n = (n + 1) / 2) {
    levels_.push_back(Level{size, n});
    size += n;
    if (n == 1) break;
  }
  overview_.assign(size * rows, 0);
  std::size_t at = 0;
  for (Track& t : tracks_) {
    t.overview = at;
    const std::size_t r = t.rows();
    at += size * r;
    if (r == 0) continue;
    std::uint8_t* cells = overview_.data() + t.overview;
    // Level 0: each note in the buckets it sounds in.
    const std::size_t count = levels_[0].buckets;
    for (const Note& note : t.notes) {
      if (note.start < 0) continue;
      const auto b0 = static_cast<std::size_t>(note.start / bucket_ticks_);
      const auto b1 = std::min(count - 1, static_cast<std::size_t>((std::max(note.end, note.start + 1) - 1) / bucket_ticks_));
      std::uint8_t* row = cells + static_cast<std::size_t>(t.highest - note.key) * count;
      const auto channel = static_cast<std::uint8_t>(note.channel + 1);
      for (std::size_t b = b0; b <= b1; ++b) row[b] = static_cast<std::uint8_t>((row[b] & 0x40) | channel);
      if (b0 < count) row[b0] |= 0x40;
    }
    // Each level from the one below: the later bucket's channel where it
    // has one, a beginning where either has one.
    for (std::size_t l = 1; l < levels_.size(); ++l) {
      const Level& below = levels_[l - 1];
      const Level& level = levels_[l];
      for (std::size_t k = 0; k < r; ++k) {
        const std::uint8_t* from = cells + below.at * r + k * below.buckets;
        std::uint8_t* to = cells + level.at * r + k * level.buckets;
        for (std::size_t b = 0; b < level.buckets; ++b) {
          const std::uint8_t a = from[2 * b], c = 2 * b + 1 < below.buckets ? from[2 * b + 1] : 0;
          to[b] = static_cast<std::uint8_t>(((a | c) & 0x40) | ((c & 0x3F) != 0 ? c & 0x3F : a & 0x3F));
        }
      }
    }
  }
}

// --- frames ------------------------------------------------------------------------------

void Picture::frame(double from, double to, std::uint32_t width, std::uint32_t spacing, std::uint32_t rows_at_most,
                    const LineOf& line, std::size_t ruler) {
  width_ = std::clamp<std::uint32_t>(width, 1, kMaxWidth);
  ruler_ = song_.per_track() && ruler < tracks_.size() ? ruler : 0;
  if (!std::isfinite(from)) from = 0;
  if (!std::isfinite(to) || !(to > from)) to = from + 1;
  scale_ = width_ / (to - from);
  std::size_t rows = 0;
  grid_at_.clear();
  grid_rows_.clear();
  for (const Track& t : tracks_) {
    grid_at_.push_back(rows * width_);
    grid_rows_.push_back(rows_at_most == 0 ? t.rows() : std::min<std::size_t>(t.rows(), rows_at_most));
    rows += grid_rows_.back();
  }
  grid_.assign(rows * width_, 0);
  drawn_.clear();
  text_.clear();
  marks_.clear();
  draw_notes(from, to);
  draw_points(from, to, line);
  draw_tempo(from, to);
  draw_marks(from, to, std::max<std::uint32_t>(spacing, 1));
}

void Picture::draw_notes(double from, double to) {
  const double w = width_;
  const double per_column = (to - from) / w;
  if (bucket_ticks_ > 0 && per_column >= static_cast<double>(bucket_ticks_)) {
    draw_overview(from, per_column);
    return;
  }
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& t = tracks_[i];
    const std::size_t keys = t.rows(), rows = grid_rows_[i];
    if (keys == 0) continue;
    std::uint8_t* grid = grid_.data() + grid_at_[i];
    const auto paint = [&](const Note& note) {
      const double start = note.start, end = std::max(note.end, note.start + 1);
      if (start >= to || end <= from) return;
      const double x0 = (start - from) * scale_, x1 = (end - from) * scale_;
      const auto c0 = static_cast<std::uint32_t>(x0 < 0 ? 0 : x0);
      std::uint32_t c1 = x1 >= w ? width_ - 1 : static_cast<std::uint32_t>(std::ceil(x1)) - 1;
      if (c1 < c0 || c1 >= width_) c1 = c0;
      std::uint8_t* row = grid + static_cast<std::size_t>(t.highest - note.key) * rows / keys * width_;
      const auto channel = static_cast<std::uint8_t>(note.channel + 1);
      for (std::uint32_t c = c0; c <= c1; ++c) row[c] = static_cast<std::uint8_t>((row[c] & 0x40) | channel);
      if (x0 >= 0) row[c0] |= 0x40;
    };
    // The notes that may sound in the frame: those begun since from less
    // the longest short note, and the long ones.
    const double first = from - static_cast<double>(t.long_ticks);
    auto it = std::lower_bound(t.notes.begin(), t.notes.end(), first, [](const Note& n, double v) { return n.start < v; });
    for (; it != t.notes.end() && it->start < to; ++it) paint(*it);
    for (const std::uint32_t k : t.long_notes) paint(t.notes[k]);
  }
}

// A column of `per_column` ticks, a bucket or more of the overview's level
// of the longest buckets that fit: its cells from the buckets it overlaps.
void Picture::draw_overview(double from, double per_column) {
  std::size_t l = 0;
  while (l + 1 < levels_.size() && static_cast<double>(bucket_ticks_ << (l + 1)) <= per_column) ++l;
  const Level& level = levels_[l];
  const double ticks = static_cast<double>(bucket_ticks_ << l);
  // Each column's buckets, [first, last], none where last < first.
  std::vector<std::uint32_t>& spans = spans_;
  spans.assign(std::size_t{width_} * 2, 0);
  for (std::uint32_t c = 0; c < width_; ++c) {
    const double a = std::max(0.0, from + c * per_column) / ticks, b = (from + (c + 1) * per_column) / ticks;
    const double last = std::min(std::ceil(b) - 1, static_cast<double>(level.buckets) - 1);
    const bool none = b <= 0 || last < std::floor(a);
    spans[2 * c] = none ? 1 : static_cast<std::uint32_t>(a);
    spans[2 * c + 1] = none ? 0 : static_cast<std::uint32_t>(last);
  }
  const auto merge_columns = [&](const std::uint8_t* cells, std::uint8_t* row) {
    for (std::uint32_t c = 0; c < width_; ++c) {
      const std::uint32_t b0 = spans[2 * c], b1 = spans[2 * c + 1];
      std::uint8_t v = row[c];
      for (std::uint32_t b = b0; b <= b1; ++b)
        if (cells[b] != 0) v = static_cast<std::uint8_t>((v & 0x40) | cells[b]);
      row[c] = v;
    }
  };
  const std::vector<std::uint8_t>& merged = merged_level(l);
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& t = tracks_[i];
    const std::size_t keys = t.rows(), rows = grid_rows_[i];
    std::uint8_t* grid = grid_.data() + grid_at_[i];
    if (rows < keys) {
      // Several keys to a row: the level's buckets merged so already.
      for (std::size_t r = 0; r < rows; ++r) merge_columns(merged.data() + merged_at_[i] * level.buckets + r * level.buckets, grid + r * width_);
      continue;
    }
    // A key a row; a key the track never plays is passed over.
    for (std::size_t k = 0; k < keys; ++k)
      if (t.played[static_cast<std::size_t>(t.highest) - k])
        merge_columns(overview_.data() + t.overview + level.at * keys + k * level.buckets, grid + k * width_);
  }
}

// Level l of the overview with each track's keys merged into its grid's
// rows (grid_rows_), made for the rows of the frames asked for and kept
// until they change: row r of a track holds keys [ceil(r * keys / rows),
// ceil((r + 1) * keys / rows)), highest first.  merged_at_[i] * buckets is
// where track i's rows begin.
const std::vector<std::uint8_t>& Picture::merged_level(std::size_t l) {
  if (merged_rows_ != grid_rows_) {
    merged_rows_ = grid_rows_;
    merged_.assign(levels_.size(), {});
    merged_at_.clear();
    std::size_t at = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      merged_at_.push_back(at);
      if (grid_rows_[i] < tracks_[i].rows()) at += grid_rows_[i];
    }
    merged_rows_total_ = at;
  }
  std::vector<std::uint8_t>& m = merged_[l];
  if (!m.empty() || merged_rows_total_ == 0) return m;
  const Level& level = levels_[l];
  m.assign(merged_rows_total_ * level.buckets, 0);
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& t = tracks_[i];
    const std::size_t keys = t.rows(), rows = grid_rows_[i];
    if (rows >= keys) continue;
    for (std::size_t r = 0; r < rows; ++r) {
      std::uint8_t* to = m.data() + (merged_at_[i] + r) * level.buckets;
      for (std::size_t k = (r * keys + rows - 1) / rows; k < ((r + 1) * keys + rows - 1) / rows; ++k) {
        if (!t.played[static_cast<std::size_t>(t.highest) - k]) continue;
        const std::uint8_t* from = overview_.data() + t.overview + level.at * keys + k * level.buckets;
        for (std::size_t b = 0; b < level.buckets; ++b)
          if (from[b] != 0) to[b] = static_cast<std::uint8_t>((to[b] & 0x40) | from[b]);
      }
    }
  }
  return m;
}

void Picture::draw_points(double from, double to, const LineOf& line) {
  for (std::uint32_t lane = 0; lane < kPointLanes; ++lane) {
    const std::vector<Point>& points = points_[lane];
    auto it = std::lower_bound(points.begin(), points.end(), from, [](const Point& p, double v) { return p.tick < v; });
    std::int64_t last = -1;
    // In format 2 the signatures of the ruler's track alone.
    const bool ruler_only = song_.per_track() && (lane == kSignatures || lane == kKeys);
    for (; it != points.end() && it->tick < to; ++it) {
      if (ruler_only && it->track != ruler_) continue;
      const auto column = static_cast<std::int64_t>((it->tick - from) * scale_);
      if (column == last) {
        ++drawn_[drawn_.size() - kPointFields + kPointCount];
        continue;
      }
      last = column;
      // Its text, from its line.
      std::string_view text;
      char signature[32];
      if (lane == kSignatures) {
        const int power = it->value & 255;
        const int n = power <= 20 ? std::snprintf(signature, sizeof signature, "%d/%d", it->value >> 8, 1 << power)
                                  : std::snprintf(signature, sizeof signature, "%d/2^%d", it->value >> 8, power);
        text = std::string_view(signature, static_cast<std::size_t>(std::max(n, 0)));
      } else if (lane == kKeys) {
        scratch_ = song::key_signature_name(it->value >> 8, it->value & 1);
        text = scratch_;
      } else {
        const std::string_view l = line(it->row, scratch_);
        const std::size_t word = after_time(bytes(l), l.size());
        if (word != 0)
          text = cut(lane == kExclusive ? exclusive_name(bytes(l), l.size(), word) : meta_text(bytes(l), l.size(), word), 80);
      }
      drawn_.insert(drawn_.end(), {lane, static_cast<std::uint32_t>(column), 1, it->row, static_cast<std::uint32_t>(text_.size()),
                                   static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(it->tick)});
      text_ += text;
    }
  }
}

void Picture::draw_tempo(double from, double to) {
  tempo_.assign(std::size_t{width_} * 2, std::numeric_limits<float>::quiet_NaN());
  const song::Timeline& time = ruler_time();
  if (time.smpte() || division_ == 0) return;
  const auto& tempos = time.tempos();
  const auto in_force = [&](std::size_t k) { return k + 1 == tempos.size() || tempos[k + 1].tick > tempos[k].tick; };
  // The tempo in force at the frame's first tick.
  std::size_t k = 0;
  while (k + 1 < tempos.size() && tempos[k + 1].tick <= std::max(0.0, from)) ++k;
  const double span = (to - from) / width_;
  for (std::uint32_t c = 0; c < width_; ++c) {
    const double a = from + c * span, b = a + span;
    if (b <= 0 || a > static_cast<double>(last_tick_)) continue;
    double low = 60000000.0 / tempos[k].us, high = low;
    while (k + 1 < tempos.size() && tempos[k + 1].tick < b) {
      ++k;
      if (!in_force(k)) continue;
      const double bpm = 60000000.0 / tempos[k].us;
      low = std::min(low, bpm);
      high = std::max(high, bpm);
    }
    tempo_[2 * c] = static_cast<float>(low);
    tempo_[2 * c + 1] = static_cast<float>(high);
  }
}

void Picture::mark(MarkKind kind, double tick, std::string_view label) {
  marks_.insert(marks_.end(), {static_cast<double>(kind), tick, static_cast<double>(text_.size()), static_cast<double>(label.size())});
  text_ += label;
}

void Picture::draw_marks(double from, double to, std::uint32_t spacing) {
  const song::Timeline& time = ruler_time();
  const double start = std::max(0.0, from);
  const std::size_t most = width_ + 2;  // marks of one kind, at most
  // Bars: every `step`th, from bar 1; beats where they are far enough apart.
  if (!time.smpte() && division_ != 0 && to > 0) {
    const auto& signatures = time.signatures();
    song::Place place;
    const auto mid = static_cast<std::int64_t>(std::max(start, (from + to) / 2));
    std::size_t s = 0;
    while (s + 1 < signatures.size() && signatures[s + 1].tick <= mid) ++s;
    const double bar_columns = static_cast<double>(signatures[s].numerator * signatures[s].beat_ticks) * scale_;
    // 1, 2, 4, 8 or 16 bars from bar 1; then 25, 50, 100, 250, 500, 1000 ...
    // counting from bar 0.
    std::int64_t step = 0;
    for (const std::int64_t k : {1, 2, 4, 8, 16})
      if (step == 0 && k * bar_columns >= spacing) step = k;
    for (std::int64_t p = 10; step == 0; p *= 10)
      for (const std::int64_t k : {p * 5 / 2, p * 5, p * 10})
        if (step == 0 && (k * bar_columns >= spacing || p > (std::int64_t{1} << 40))) step = k;
    time.place(static_cast<std::int64_t>(start), place);
    // The first bar of the step at or after the frame's first bar.
    const std::int64_t origin = step <= 16 ? 1 : 0;
    std::int64_t bar = place.bar <= 1 ? 1 : origin + (place.bar - origin + step - 1) / step * step;
    std::size_t count = 0;
    for (s = 0; count < most; ++count) {
      while (s + 1 < signatures.size() && signatures[s + 1].bar <= bar) ++s;
      const auto& sig = signatures[s];
      const std::int64_t bar_ticks = sig.numerator * sig.beat_ticks;
      const double tick = static_cast<double>(sig.tick + (bar - sig.bar) * bar_ticks);
      if (tick >= to) break;
      if (tick >= from) mark(kBar, tick, std::to_string(bar));
      if (step == 1 && sig.beat_ticks * scale_ >= 8)
        for (int b = 1; b < sig.numerator; ++b) {
          const double beat = tick + static_cast<double>(b * sig.beat_ticks);
          if (beat >= from && beat < to) mark(kBeat, beat, {});
        }
      const std::int64_t next = bar == 1 && origin == 0 ? step : bar + step;
      bar = next;
    }
  }
  // Clock time: a round step that is `spacing` columns or more on average.
  std::int64_t ms_from = 0, ms_to = 0;
  if (to > 0 && time.clock(static_cast<std::int64_t>(start), ms_from) && time.clock(static_cast<std::int64_t>(std::ceil(to)), ms_to) &&
      ms_to > ms_from) {
    const double per_ms = width_ / static_cast<double>(ms_to - ms_from);
    static constexpr std::int64_t kSteps[] = {1,      2,      5,      10,      20,      50,      100,     200,
                                              500,    1000,   2000,   5000,    10000,   15000,   30000,   60000,
                                              120000, 300000, 600000, 900000,  1800000, 3600000, 7200000, 18000000,
                                              36000000, 72000000, 180000000, 360000000};
    std::int64_t step = kSteps[std::size(kSteps) - 1];
    for (const std::int64_t k : kSteps)
      if (k * per_ms >= spacing) {
        step = k;
        break;
      }
    std::size_t count = 0;
    for (std::int64_t ms = (ms_from + step - 1) / step * step; ms <= ms_to && count < most; ms += step, ++count) {
      std::int64_t tick = 0;
      if (!time.tick_at(ms, tick) || static_cast<double>(tick) < from || static_cast<double>(tick) >= to) continue;
      char label[40];
      const std::int64_t h = ms / 3600000, m = ms / 60000 % 60, sec = ms / 1000 % 60, frac = ms % 1000;
      int k = h > 0 ? std::snprintf(label, sizeof label, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                                    static_cast<long long>(sec))
                    : std::snprintf(label, sizeof label, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(sec));
      if (step < 1000) {
        const int digits = step >= 100 ? 1 : step >= 10 ? 2 : 3;
        char f[8];
        std::snprintf(f, sizeof f, ".%03lld", static_cast<long long>(frac));
        std::memcpy(label + k, f, static_cast<std::size_t>(digits) + 1);
        k += digits + 1;
      }
      mark(kClock, static_cast<double>(tick), std::string_view(label, static_cast<std::size_t>(k)));
    }
  }
}

// --- where a row stands, and what is at a place --------------------------------------------

const Picture::Place& Picture::place(std::size_t row, const LineOf& line) {
  place_ = Place();
  if (checks_.empty() || row >= row_) return place_;
  const Check& check = checks_[std::min(row / kCheckRows, checks_.size() - 1)];
  song::QuickReader reader = check.reader;
  song::EventLine e;
  for (std::size_t r = check.row; r <= row; ++r) {
    const std::string_view l = line(r, scratch_);
    reader.read(bytes(l), l.size(), e);
  }
  if (e.track_index >= tracks_.size() && e.role != Role::header) return place_;
  switch (e.role) {
    case Role::track_header:
      place_.tick = 0;
      break;
    case Role::track_end:
      place_.tick = static_cast<double>(tracks_[e.track_index].last);
      break;
    case Role::event:
    case Role::event_more:
      place_.tick = e.tick;
      break;
    default:
      return place_;
  }
  place_.track = static_cast<double>(e.track_index);
  if (e.role == Role::event && e.kind == Kind::note) {
    const auto& notes = tracks_[e.track_index].notes;
    auto it = std::lower_bound(notes.begin(), notes.end(), e.tick, [](const Note& n, std::int32_t v) { return n.start < v; });
    for (; it != notes.end() && it->start == e.tick; ++it)
      if (it->row == row) {
        place_.key = it->key;
        place_.start = it->start;
        place_.end = it->end;
        break;
      }
  }
  return place_;
}

std::int64_t Picture::pick(std::size_t track, double from, double to, double at, int low, int high, int key) const {
  const std::int64_t i = pick_note(track, from, to, at, low, high, key);
  return i < 0 ? std::int64_t{-1} : std::int64_t{tracks_[track].notes[static_cast<std::size_t>(i)].row};
}

std::int64_t Picture::pick_note(std::size_t track, double from, double to, double at, int low, int high, int key) const {
  if (track >= tracks_.size()) return -1;
  const Track& t = tracks_[track];
  std::int64_t best = -1;
  double best_score = 0;
  const auto look = [&](std::size_t i) {
    const Note& note = t.notes[i];
    const double start = note.start, end = std::max(note.end, note.start + 1);
    if (note.key < low || note.key > high || start > to || end < from) return;
    const double off = at < start ? start - at : at >= end ? at - end : 0;
    // The nearest key first, then the note sounding at `at`, then the nearest.
    const double score = std::abs(note.key - key) * 1e12 + off;
    if (best < 0 || score < best_score) {
      best = static_cast<std::int64_t>(i);
      best_score = score;
    }
  };
  auto it = std::lower_bound(t.notes.begin(), t.notes.end(), from - static_cast<double>(t.long_ticks),
                             [](const Note& n, double v) { return n.start < v; });
  for (; it != t.notes.end() && it->start <= to; ++it) look(static_cast<std::size_t>(it - t.notes.begin()));
  for (const std::uint32_t k : t.long_notes) look(k);
  return best;
}

const std::string& Picture::note_text(std::size_t track, std::size_t note, std::int64_t& length_ms) {
  note_text_.clear();
  length_ms = -1;
  if (track >= tracks_.size() || note >= tracks_[track].notes.size()) return note_text_;
  const Note& n = tracks_[track].notes[note];
  const song::Timeline& time = song_.timeline(track);
  char text[32];
  note_text_.append(text, form::note_text(text, n.key));
  note_text_.push_back('\t');
  song::Place place;
  if (time.place(n.start, place)) note_text_.append(text, song::bar_text(place, text));
  note_text_.push_back('\t');
  std::int64_t start_ms = 0, end_ms = 0;
  if (time.clock(n.start, start_ms)) {
    note_text_.append(text, song::clock_text(start_ms, text));
    if (time.clock(n.end, end_ms)) length_ms = end_ms - start_ms;
  }
  return note_text_;
}

}  // namespace trovink::web
