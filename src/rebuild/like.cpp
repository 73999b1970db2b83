// --like's lean way: the listing read once, in a stream, and neither
// listing held.
//
// The original's own listing is made first, each line kept as a hash and
// its tail (like_lines.h); where the file is plain (like_walk.h) a walk
// over its bytes tells where each of those lines' bytes stand, without a
// rebuild of that listing.  Then the edited listing streams through the
// rebuild, each line matched on the way against the original's; where the
// rebuild stands at a line that copies the original's, as the original's
// own rebuild stood there, it passes over that line and the ones after it
// that copy it too (KnownLines): their bytes are the original's, which the
// walk knows.  So the rebuild reads only the lines that an edit changed and
// those around them.  At the listing's end the lines are matched as the
// way that holds the listings whole matches them (like_diff.h), and each of
// its steps is taken here on what the stream kept: the rebuild's file (the
// file written, but for the lengths that an edit moved), where its lines
// stand, the rebuild's messages; whatever the stream cannot tell (a
// question about an edit answered other than the match does at the end, a
// listing of trovink-utf8's turned back otherwise than that way turns it,
// like_utf8.h) goes back to that way, with the listing made again from what
// the stream kept.
#include "rebuild/like.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rebuild/file_bytes.h"
#include "rebuild/like_diff.h"
#include "rebuild/like_lines.h"
#include "rebuild/like_utf8.h"
#include "rebuild/like_walk.h"
#include "rebuild/messages.h"
#include "rebuild/round_trip.h"
#include "trovink.h"

namespace trovink::rebuild {

namespace {

using like::EditedListing;
using like::lines_size;
using like::OriginalLines;
using like::Walk;
using like::WalkLine;
using like::WalkState;

// A message of --like's own (messages.h).
void say(Sink& s, const Options& options, std::string_view name, Kind kind, Phrase text) {
  Message m{std::string(name), 0, 0, kind, std::move(text)};
  const std::string shown = render(m, Language::english);
  s.write(shown.data(), shown.size());
  if (options.messages != nullptr) options.messages->push_back(std::move(m));
}

Outcome read_failed(const Options& options, std::string_view name, const Source& listing, Sink& diagnostics) {
  say(diagnostics, options, name, Kind::error, Phrase(Text::cant_read_listing, {Slot::verbatim(listing.error())}));
  Outcome o;
  o.exit_code = 1;
  return o;
}

// Reads on to the end of the listing.
void read_rest(Source& listing, std::string& text) {
  unsigned char buf[65536];
  for (std::size_t n; (n = listing.read(buf, sizeof buf)) != 0;) text.append(reinterpret_cast<const char*>(buf), n);
}

// The messages of a run, each as it was written and as the table's entry,
// to be handed on later.
class Messages final : public Sink {
 public:
  bool write(const char* p, std::size_t n) override {
    shown.emplace_back(p, n);
    return true;
  }
  // Hands on those that `keep` keeps.
  template <class Keep>
  void hand_on(Sink& to, const Options& options, Keep&& keep) const {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i < made.size() && !keep(made[i])) continue;
      to.write(shown[i].data(), shown[i].size());
      if (options.messages != nullptr && i < made.size()) options.messages->push_back(made[i]);
    }
  }
  std::vector<std::string> shown;
  std::vector<Message> made;  // the same, one for one
};

std::uint32_t be32(std::string_view s, std::uint64_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t be32(const FileBytes& f, std::uint64_t at) {
  return static_cast<std::uint32_t>(f.at(at)) << 24 | static_cast<std::uint32_t>(f.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(f.at(at + 2)) << 8 | f.at(at + 3);
}

// The rebuild of the edited listing, against the original: it passes over
// the lines it knows, keeps where each line's bytes went, and answers which
// lines an edit changed as the match stands.
class Lean final : public KnownLines, public LineMap, public EditedLines {
 public:
  Lean(const Walk& walk, std::string_view original, EditedListing& edited)
      : walk_(walk), original_(reinterpret_cast<const unsigned char*>(original.data())), edited_(edited) {}

  // --- KnownLines
  bool pass(const EventState& s, PassedLines& p) override {
    if (!s.in_track || s.past_last || s.end_of_input || s.ended_track) return false;
    const std::uint64_t k = s.line - 1;  // the line's index
    const EditedListing::Span* first = edited_.span(k, k);
    if (first == nullptr || !first->decided || !first->copy || !first->passable) return false;
    const WalkState w = walk_.at(first->from + (k - first->line), at_);
    if (w.phase != WalkState::Phase::events || w.track != s.track || w.declared != s.declared ||
        w.running_status != s.running_status || w.channel_status != s.channel_status ||
        (s.total_time && w.total != s.total))
      return false;
    // The lines read that copy the original's from there on, span by span
    // (each whole where its end is known).
    std::uint64_t most = 0;
    for (const EditedListing::Span* sp = first;; ++sp) {
      std::uint64_t end;
      if (!sp->decided || !sp->copy || !sp->passable || sp->from + (k + most - sp->line) != w.line + most ||
          !edited_.end_of(*sp, end) || end > s.offset + s.ahead_size)
        break;
      most = sp->line + sp->count - k;
    }
    // Those the walk passes over: event lines of the track up to its end of
    // track, none of which the rebuild says something on or decodes with
    // earlier bytes where some were filled in; between two marks at once.
    const std::vector<like::WalkMark>& marks = walk_.marks();
    WalkState end = w;
    std::uint64_t count = 0, spaces = 0;
    WalkLine line;
    while (count < most) {
      const std::size_t m = static_cast<std::size_t>(end.line / Walk::kEvery);
      if (end.line % Walk::kEvery == 0 && m + 1 < marks.size() && Walk::kEvery <= most - count) {
        const like::WalkMark &from = marks[m], &to = marks[m + 1];
        if (to.state.phase == WalkState::Phase::events && to.state.track == end.track && to.noted == from.noted &&
            (!s.hidden_fill || to.short_exclusive == from.short_exclusive)) {
          spaces += to.spaces - from.spaces;
          count += Walk::kEvery;
          end = to.state;
          continue;
        }
      }
      bool channel_spaces = false;
      if (end.phase == WalkState::Phase::events && walk_.channel(end, channel_spaces) != 0) {
        spaces += channel_spaces;
        ++count;
        continue;
      }
      WalkState next = end;
      if (!walk_.next(next, line) || !line.event || line.end_of_track || line.noted ||
          (line.short_exclusive && s.hidden_fill))
        break;
      spaces += line.spaces;
      ++count;
      end = next;
    }
    if (count == 0) return false;
    // Their bytes in the listing: to the end of the last span they fill,
    // and the lines counted in the one they end inside.
    const EditedListing::Span* last = edited_.span(k + count - 1, k);
    std::uint64_t to;
    if (last->line + last->count == k + count && edited_.end_of(*last, to)) {
      p.listing_bytes = static_cast<std::size_t>(to - s.offset);
    } else {
      const std::uint64_t from = std::max(last->offset, s.offset) - s.offset;
      const std::uint64_t lines = k + count - std::max(last->line, k);
      p.listing_bytes = static_cast<std::size_t>(from) +
                        lines_size(s.ahead + from, s.ahead_size - static_cast<std::size_t>(from), lines);
    }
    p.lines = count;
    p.bytes = original_ + w.at;
    p.size = static_cast<std::size_t>(end.at - w.at);
    p.running_status = end.running_status;
    p.channel_status = end.channel_status;
    p.total = end.total;
    p.spaces_kept = spaces;
    runs_.push_back(Run{k, count, s.file_size, w, end});
    at_ = end;
    return true;
  }

  // --- LineMap
  void begins(std::uint64_t at, std::int32_t track) override {
    if (track != track_) {
      tracks_.push_back(TrackFrom{lines_, track});
      track_ = track;
    }
    begun_.push_back(Begun{lines_, at});
    ++lines_;
  }
  std::size_t lines() const override { return static_cast<std::size_t>(lines_); }
  void move(std::size_t from, std::uint64_t at) override {
    for (auto it = begun_.rbegin(); it != begun_.rend() && it->line >= from; ++it) it->at = at;
  }
  void passed(std::uint64_t count, std::uint64_t at, std::int32_t track) override {
    // The line begun last is the run's first.
    begun_.pop_back();
    lines_ += count - 1;
    begins(at, track);
  }
  void length_field(std::uint64_t at) override { lengths_.push_back(at); }

  // --- EditedLines
  bool changed(std::uint64_t line) override {
    const bool own = line >= 1 && edited_.own(line - 1);
    asked_.push_back(Asked{line, own});
    return own;
  }

  // --- after the run
  struct Run {
    std::uint64_t line, count;  // the edited listing's lines passed over
    std::uint64_t at;           // where their bytes begin in the file written
    WalkState from, to;         // the walk at the original's first line of them and after the last
  };
  struct Asked {
    std::uint64_t line;
    bool own;
  };
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<Asked>& asked() const { return asked_; }
  const std::vector<std::uint64_t>& lengths() const { return lengths_; }

  // Where line `index` (from 0) began in the file written, and its track.
  std::uint64_t start(std::uint64_t index, std::uint64_t file_size) const {
    if (index >= lines_) return file_size;
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                      [](std::uint64_t i, const Run& r) { return i < r.line; });
    if (run != runs_.begin() && index - std::prev(run)->line < std::prev(run)->count) {
      // Inside a run: its lines' sizes are the original's.
      const Run& r = *std::prev(run);
      near_ = walk_.at(r.from.line + (index - r.line), near_.line >= r.from.line ? near_ : r.from);
      return r.at + (near_.at - r.from.at);
    }
    const auto b = std::lower_bound(begun_.begin(), begun_.end(), index,
                                    [](const Begun& x, std::uint64_t i) { return x.line < i; });
    return b->at;
  }
  std::int32_t track(std::uint64_t index) const {
    const auto t = std::upper_bound(tracks_.begin(), tracks_.end(), index,
                                    [](std::uint64_t i, const TrackFrom& x) { return i < x.line; });
    return t == tracks_.begin() ? -1 : std::prev(t)->track;
  }

 private:
  struct Begun {
    std::uint64_t line, at;
  };
  struct TrackFrom {
    std::uint64_t line;
    std::int32_t track;
  };

  const Walk& walk_;
  const unsigned char* original_;
  EditedListing& edited_;
  mutable WalkState near_;  // the walk where start() last looked inside a run
  WalkState at_;  // the walk after the last run, where the next one is likely to begin
  std::vector<Run> runs_;
  std::vector<Begun> begun_;  // the lines the rebuild read, where each began
  std::vector<TrackFrom> tracks_;
  std::int32_t track_ = -2;
  std::uint64_t lines_ = 0;
  std::vector<std::uint64_t> lengths_;
  std::vector<Asked> asked_;
};

// The lean way, for a plain original; `start` is the listing read so far,
// its byte order mark taken off (`bom`).  A listing that trovink-utf8
// converted (`utf8`) is read through like::Utf8Listing, which turns it back
// into trovink's on the way.
Outcome lean(const Options& options, std::string_view name, Source& listing, std::string start, bool bom, bool utf8,
             std::string_view original, bool total_time, const Walk& walk, OriginalLines& a, Sink& out,
             Sink& diagnostics, bool& went_whole) {
  std::optional<like::Utf8Listing> back;
  if (utf8) back.emplace(listing, std::move(start), a, a.first_line(), name);
  EditedListing b(back ? static_cast<Source&>(*back) : listing, back ? std::string() : std::move(start), a,
                  back ? &*back : nullptr);
  Lean lean(walk, original, b);
  Messages messages;
  FileBytes r1(options.max_output);
  Options o = options;
  o.check = false;
  o.line_map = &lean;
  o.edited = &lean;
  o.known = &lean;
  o.messages = &messages.made;
  Outcome outcome = rebuild_kept(o, name, b, r1, messages);
  b.drain();
  if (listing.failed()) return read_failed(options, name, listing, diagnostics);

  // What the stream cannot tell goes to the way that holds the listings
  // whole, with the listing as it was.
  auto whole = [&] {
    went_whole = true;
    std::string text;
    if (back) {
      text = back->text(list(original, total_time));
    } else {
      if (bom) text = "\xEF\xBB\xBF";
      text += b.text(list(original, total_time));
    }
    return rebuild_like_whole(options, name, std::move(text), original, out, diagnostics);
  };
  auto write_original = [&] {
    Outcome done;
    done.size = original.size();
    if (!options.check && !out.write(original.data(), original.size())) done.exit_code = 1;
    return done;
  };
  // As without --like: the rebuild's messages, all of them, and its file,
  // which it is where no question about an edit was answered yes.
  auto without = [&](Text why) {
    for (const auto& q : lean.asked())
      if (q.own) return whole();
    say(diagnostics, options, name, Kind::note, Phrase(Text::without_like, {why}));
    messages.hand_on(diagnostics, options, [](const Message&) { return true; });
    if (outcome.exit_code == 0 && !options.check && !r1.write_to(out)) outcome.exit_code = 1;
    return outcome;
  };

  const std::uint64_t na = a.count(), nb = b.lines();
  std::vector<like::Match> matches;
  bool matched = false;  // matches made
  if (back) {
    // The listing turned back as the whole way turns it, or that way.
    if (!back->converted() || na < 2 || nb < 2 || !like::match_lines(a, b, 4000, matches)) return whole();
    matched = true;
    switch (back->verify(matches, nb)) {
      case like::Utf8Listing::Verdict::other:
        return whole();
      case like::Utf8Listing::Verdict::error: {
        Message m = back->encoding_error();
        const std::string shown = render(m, Language::english);
        diagnostics.write(shown.data(), shown.size());
        if (options.messages != nullptr) options.messages->push_back(std::move(m));
        Outcome o;
        o.exit_code = 1;
        return o;
      }
      case like::Utf8Listing::Verdict::same:
        break;
    }
  }
  // No edit: the original itself.
  const std::vector<like::Segment>& segments = b.segments();
  if (nb == na && b.crlf() && b.exact_tails() && segments.size() == 1 && segments[0].copy &&
      segments[0].line == 1 && segments[0].from == 1 && segments[0].count == na - 1)
    return write_original();
  // A listing that trovink-utf8 converted (its lines are more often those of
  // the original's listing as trovink-utf8 shows it than those of the
  // listing itself).
  if ((a.any_high() || b.any_high()) && na >= 2 && nb >= 2 && b.in_decoded() > b.in_raw()) return whole();
  if (na < 2 || nb < 2) return without(Text::original_one_line);
  // The header lines, up to the line ---------- that ends them (the ninth of
  // a plain file's listing), are the original's or the listing is another
  // file's.
  for (std::uint64_t k = 1; k <= 8; ++k)
    if (k >= nb || OriginalLines::hash(a.entries()[k]) != b.hash(k)) return without(Text::header_not_original);
  if (!matched && !like::match_lines(a, b, 4000, matches)) return without(Text::more_than_4000_lines);
  std::uint64_t lines_matched = 0;
  for (const like::Match& m : matches) lines_matched += m.count;
  if (lines_matched * 2 < na - 1) return without(Text::fewer_than_half);
  if (lines_matched == na - 1 && lines_matched == nb - 1) return write_original();

  // Which lines an edit changed: those of the listing not matched.
  auto changed = [&](std::uint64_t line) {  // numbered from 1
    if (line < 2 || line > nb) return false;
    const std::uint64_t index = line - 1;
    const auto it = std::upper_bound(matches.begin(), matches.end(), index,
                                     [](std::uint64_t i, const like::Match& m) { return i < m.b; });
    return it == matches.begin() || index - std::prev(it)->b >= std::prev(it)->count;
  };
  bool yes = false;  // a question about an edit answered yes
  for (const auto& q : lean.asked()) {
    if (q.own != changed(q.line)) return whole();
    yes = yes || q.own;
  }
  // (Its messages go out below, and then again as without --like.)
  if (outcome.exit_code == 0 && ((lean.lines() < nb && yes) || r1.spliced())) return whole();
  // The rebuild's messages, but for the notes on lines that the edit left
  // as they were (their bytes come from the original).
  messages.hand_on(diagnostics, options, [&](const Message& m) {
    return !(m.kind == Kind::note && m.line != 0 && !changed(m.line));
  });
  if (outcome.exit_code != 0) return outcome;
  if (lean.lines() < nb) return without(Text::original_does_not_rebuild);

  // The file: each line's bytes from the original where they are the
  // same, else the rebuild's; the tracks' lengths moved by what they gained
  // or lost.  The rebuild's file is that, but for those lengths.
  const FileBytes& file1 = r1;
  const std::vector<std::uint64_t>& lengths1 = lean.lengths();
  const std::size_t slots = lengths1.size() + static_cast<std::size_t>(walk.tracks()) + 1;
  std::vector<std::int64_t> delta(slots, 0), field(slots, -1);
  auto track_of = [&](std::int32_t t) {
    return t >= 0 && static_cast<std::size_t>(t) < slots - 1 ? static_cast<std::size_t>(t) : slots - 1;
  };
  // The length fields of the file as they stand before the lengths move:
  // where, and the value (the original's for a line of its bytes).
  struct Held {
    std::uint64_t at;
    std::uint32_t value;
  };
  std::vector<Held> held;
  auto fields1 = [&](std::uint64_t b0, std::uint64_t e0) {  // a line of the rebuild's bytes
    for (std::size_t t = 0; t < lengths1.size(); ++t)
      if (lengths1[t] >= b0 && lengths1[t] + 4 <= e0) {
        field[t] = static_cast<std::int64_t>(lengths1[t]);
        held.push_back(Held{lengths1[t], be32(file1, lengths1[t])});
      }
  };
  // A line of the original's bytes at `at` in the file: a track header's
  // length field is the original's field of that track.
  auto fields0 = [&](const WalkLine& line, std::uint64_t at) {
    if (!line.track_header) return;
    const std::size_t t = static_cast<std::size_t>(line.track + 1);
    if (t < field.size()) field[t] = static_cast<std::int64_t>(at + 4);
    held.push_back(Held{at + 4, be32(original, line.start + 4)});
  };
  auto same = [&](const WalkLine& line, std::uint64_t b1, std::uint64_t e1) {
    if (e1 - b1 != line.size) return false;
    for (std::uint64_t i = 0; i < line.size; ++i) {
      if (static_cast<unsigned char>(original[line.start + i]) == file1.at(b1 + i)) continue;
      // A track's length field, patched in at its end: the edit's own.
      const bool in0 = line.track_header && i >= 4 && i < 8;
      bool in1 = false;
      for (const std::uint64_t f : lengths1) in1 = in1 || (b1 + i >= f && b1 + i < f + 4);
      if (!in0 || !in1) return false;
    }
    return true;
  };

  WalkState w;  // the original's line i
  WalkLine wl;
  walk.next(w, wl);
  auto original_line = [&](std::uint64_t i) {  // the walk to line i, and its line
    while (w.line <= i) walk.next(w, wl);
    return wl;
  };
  // The walk jumps over the runs that a match holds whole.
  const std::vector<Lean::Run>& runs = lean.runs();
  std::size_t next_run = 0;
  std::uint64_t i = 1, k = 1;
  auto deleted = [&](std::uint64_t to) {
    for (; i < to; ++i) {
      const WalkLine line = original_line(i);
      delta[track_of(line.track)] -= static_cast<std::int64_t>(line.size);
    }
  };
  auto inserted = [&](std::uint64_t to) {
    for (; k < to; ++k) {
      const std::uint64_t b1 = lean.start(k, file1.size()), e1 = lean.start(k + 1, file1.size());
      fields1(b1, e1);
      delta[track_of(lean.track(k))] += static_cast<std::int64_t>(e1 - b1);
    }
  };
  for (const like::Match& m : matches) {
    deleted(m.a);
    inserted(m.b);
    for (std::uint64_t j = 0; j < m.count;) {
      // A run of passed lines that this match holds from its first line:
      // the original's bytes, which hold no length field.
      while (next_run < runs.size() && runs[next_run].line < k) ++next_run;
      if (next_run < runs.size() && runs[next_run].line == k && runs[next_run].from.line == i &&
          runs[next_run].count <= m.count - j && w.line <= i) {
        const Lean::Run& r = runs[next_run];
        w = r.to;
        i += r.count;
        k += r.count;
        j += r.count;
        continue;
      }
      const WalkLine line = original_line(i);
      const std::uint64_t b1 = lean.start(k, file1.size()), e1 = lean.start(k + 1, file1.size());
      if (same(line, b1, e1)) {
        fields0(line, b1);
      } else {
        fields1(b1, e1);
        delta[track_of(lean.track(k))] += static_cast<std::int64_t>(e1 - b1) - static_cast<std::int64_t>(line.size);
      }
      ++i;
      ++k;
      ++j;
    }
  }
  deleted(na);
  inserted(nb);
  // The lengths moved: where they then differ from the rebuild's, the file
  // is the rebuild's with those lengths (and without the bytes it wrote
  // after its last line began, which no line holds).
  const std::uint64_t size = lean.start(nb, file1.size());
  bool differs = size != file1.size();
  for (Held& h : held) {
    for (std::size_t t = 0; t + 1 < slots; ++t)
      if (delta[t] != 0 && field[t] == static_cast<std::int64_t>(h.at))
        h.value = static_cast<std::uint32_t>(static_cast<std::int64_t>(h.value) + delta[t]);
    differs = differs || h.value != be32(file1, h.at);
  }
  Outcome done = outcome;
  done.size = size;
  if (!differs) {
    if (!options.check && !r1.write_to(out)) done.exit_code = 1;
    return done;
  }
  StringSink whole_file;
  r1.write_to(whole_file);
  const std::string& rebuilt = whole_file.text;
  std::string file = rebuilt.substr(0, static_cast<std::size_t>(size));
  for (const Held& h : held)
    for (int j = 0; j < 4; ++j) file[static_cast<std::size_t>(h.at) + static_cast<std::size_t>(j)] = static_cast<char>(h.value >> (24 - 8 * j));
  // The file made so lists as the edited listing's rebuild does, or that
  // rebuild is written.
  auto after_first_line = [](const std::string& l) {
    const std::size_t n = l.find('\n');
    return n == std::string::npos ? std::string_view() : std::string_view(l).substr(n + 1);
  };
  if (after_first_line(list(file, total_time)) != after_first_line(list(rebuilt, total_time))) {
    say(diagnostics, options, name, Kind::note, Text::edits_not_carried);
    done.size = rebuilt.size();
    if (!options.check && !out.write(rebuilt.data(), rebuilt.size())) done.exit_code = 1;
    return done;
  }
  if (!options.check && !out.write(file.data(), file.size())) done.exit_code = 1;
  return done;
}

// An original that is not plain, its listing read in a stream too: where
// the listing is its own, unedited (as lean() tells it), the original
// itself; else the way that holds the listings whole, on the listing made
// again from what the stream kept.
Outcome unedited_or_whole(const Options& options, std::string_view name, Source& listing, std::string start, bool bom,
                          bool utf8, std::string_view original, bool total_time, OriginalLines& a, Sink& out,
                          Sink& diagnostics, bool& went_whole) {
  std::string text;
  {
    std::optional<like::Utf8Listing> back;
    if (utf8) back.emplace(listing, std::move(start), a, a.first_line(), name);
    EditedListing b(back ? static_cast<Source&>(*back) : listing, back ? std::string() : std::move(start), a,
                    back ? &*back : nullptr);
    {
      std::vector<unsigned char> buf(std::size_t{1} << 16);
      while (b.read(buf.data(), buf.size()) != 0) {
        const std::uint64_t n = b.lines();
        b.span(n, n);  // (no rebuild passes over the spans read: they go)
      }
    }
    if (listing.failed()) return read_failed(options, name, listing, diagnostics);
    const std::uint64_t na = a.count(), nb = b.lines();
    const std::vector<like::Segment>& segments = b.segments();
    bool same = na >= 2 && nb == na && b.crlf() && b.exact_tails() && segments.size() == 1 && segments[0].copy &&
                segments[0].line == 1 && segments[0].from == 1 && segments[0].count == na - 1 &&
                !((a.any_high() || b.any_high()) && b.in_decoded() > b.in_raw());
    if (same && back) {
      std::vector<like::Match> matches;
      same = back->converted() && like::match_lines(a, b, 4000, matches) &&
             back->verify(matches, nb) == like::Utf8Listing::Verdict::same;
    }
    if (same) {
      Outcome done;
      done.size = original.size();
      if (!options.check && !out.write(original.data(), original.size())) done.exit_code = 1;
      return done;
    }
    if (back) {
      text = back->text(list(original, total_time));
    } else {
      if (bom) text = "\xEF\xBB\xBF";
      text += b.text(list(original, total_time));
    }
  }
  // What the stream kept goes before the whole way holds its own.
  a.let_go();
  went_whole = true;
  return rebuild_like_whole(options, name, std::move(text), original, out, diagnostics);
}

// The texts of the first lines of the listing with bytes of 80 and above:
// whether more of them are the original's as trovink-utf8 shows them than
// as trovink lists them (at most this many, in the listing's first 4 MiB).
constexpr int kLooked = 16;
constexpr std::size_t kLookedBytes = std::size_t{4} << 20;

bool looks_converted(Source& listing, std::string& start, std::size_t from, const OriginalLines& a) {
  int looked = 0;
  std::uint64_t raw = 0, decoded = 0;
  std::size_t at = start.find('\n', from);  // after the file name's line
  at = at == std::string::npos ? start.size() : at + 1;
  unsigned char buf[65536];
  for (;;) {
    const std::size_t lf = start.find('\n', at);
    if (lf == std::string::npos) {
      if (start.size() >= kLookedBytes) break;
      const std::size_t n = listing.read(buf, sizeof buf);
      if (n == 0) {
        if (at == start.size()) break;
        start += '\n';  // (the last line, looked at as if it ended; taken off below)
        const like::LineInfo l = like::describe(reinterpret_cast<const unsigned char*>(start.data() + at), start.size() - at);
        start.pop_back();
        if (l.high) {
          raw += std::binary_search(a.raw_differing().begin(), a.raw_differing().end(), l.hash);
          decoded += std::binary_search(a.decoded_differing().begin(), a.decoded_differing().end(), l.hash);
        }
        break;
      }
      start.append(reinterpret_cast<const char*>(buf), n);
      continue;
    }
    const like::LineInfo l = like::describe(reinterpret_cast<const unsigned char*>(start.data() + at), lf + 1 - at);
    at = lf + 1;
    if (!l.high) continue;
    raw += std::binary_search(a.raw_differing().begin(), a.raw_differing().end(), l.hash);
    decoded += std::binary_search(a.decoded_differing().begin(), a.decoded_differing().end(), l.hash);
    if (++looked == kLooked) break;
  }
  return decoded > raw;
}

}  // namespace

Outcome rebuild_like(const Options& options, std::string_view name, Source& listing, std::string_view original,
                     Sink& out, Sink& diagnostics) {
  // The listing's start, up to the line ---------- that ends its header.
  std::string start;
  {
    unsigned char buf[65536];
    std::size_t looked = 0;  // the bytes before which it is not
    while (start.find("\n----------", looked) == std::string::npos) {
      looked = start.size() < 10 ? 0 : start.size() - 10;
      const std::size_t n = listing.read(buf, sizeof buf);
      if (n == 0) break;
      start.append(reinterpret_cast<const char*>(buf), n);
    }
  }
  if (listing.failed()) return read_failed(options, name, listing, diagnostics);
  auto whole = [&] {
    read_rest(listing, start);
    if (listing.failed()) return read_failed(options, name, listing, diagnostics);
    return rebuild_like_whole(options, name, std::move(start), original, out, diagnostics);
  };
  const bool bom = start.starts_with("\xEF\xBB\xBF");  // as Notepad writes it
  const std::size_t from = bom ? 3 : 0;
  const std::size_t mode = start.find("\nmode    =total time", from), end = start.find("\n----------", from);
  const bool total_time = mode != std::string::npos && mode < end;

  const Walk walk(original);
  const bool plain = walk.plain() && walk.widths_agree();
  // (Else a guess: each event takes 2 bytes at least.  Pages reserved and
  // not written take no memory.)
  OriginalLines a(plain ? walk.lines() : original.size() / 2 + 64);
  {
    trovink::Options list_options;
    list_options.time_mode = total_time ? TimeMode::total : TimeMode::delta;
    MemorySource source(original);
    i32::list(list_options, "song.mid", &source, a);
    a.finish();
  }
  if (a.held() || (plain && a.count() != walk.lines())) return whole();
  const bool utf8 = !a.raw_differing().empty() && looks_converted(listing, start, from, a);
  if (listing.failed()) return read_failed(options, name, listing, diagnostics);
  if (utf8 && !like::Utf8Listing::serves(a)) return whole();
  if (!utf8) a.drop_shown();
  if (bom) start.erase(0, 3);
  bool went_whole = false;
  Outcome o = plain ? lean(options, name, listing, std::move(start), bom, utf8, original, total_time, walk, a, out,
                           diagnostics, went_whole)
                    : unedited_or_whole(options, name, listing, std::move(start), bom, utf8, original, total_time, a,
                                        out, diagnostics, went_whole);
  o.streamed = !went_whole;
  return o;
}

}  // namespace trovink::rebuild
