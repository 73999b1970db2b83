#include "utf8/song_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/files.h"
#include "song/events.h"
#include "song/song.h"

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;
using song::EventLine;
using song::Role;

// How many bytes tell a MIDI file from a listing, and how: as the filter
// tells them (a file that begins with "MThd", or with "RIFF" but for a
// listing's line "RIFF format").
constexpr std::size_t kPeek = 13;

bool is_midi(const Byte* p, std::size_t n) {
  if (n >= 4 && std::memcmp(p, "MThd", 4) == 0) return true;
  if (n < 4 || std::memcmp(p, "RIFF", 4) != 0) return false;
  const std::string_view rest(reinterpret_cast<const char*>(p + 4), n - 4);
  return rest != " format" && rest.substr(0, 8) != " format\n" && rest.substr(0, 9) != " format\r\n";
}

// The input's bytes for the listing: the few already read, then the rest.
class MidiSource final : public Source {
 public:
  MidiSource(Source& source, const Byte* peeked, std::size_t n) : source_(source), n_(n) {
    std::memcpy(peeked_, peeked, n);
  }
  std::size_t read(unsigned char* dst, std::size_t size) override {
    if (at_ < n_) {
      const std::size_t k = std::min(size, n_ - at_);
      std::memcpy(dst, peeked_ + at_, k);
      at_ += k;
      return k;
    }
    return source_.read(dst, size);
  }
  bool failed() const override { return !source_.error().empty(); }
  bool close() override { return true; }

 private:
  Source& source_;
  Byte peeked_[kPeek];
  std::size_t n_, at_ = 0;
};

void message(Sink& err, const std::string& what, const std::string& reason) {
  std::string text = "trovink-utf8: " + what;
  if (!reason.empty()) text += ": " + reason;
  text += '\n';
  err.write(text.data(), text.size());
}

// Bytes cut into lines at their line feeds, a CR just before one dropped;
// each line goes to `f(p, n, ends)`.  Only a line that spans two pieces is
// copied.
class Lines {
 public:
  template <typename F>
  void push(const Byte* p, std::size_t n, F& f) {
    while (n != 0) {
      const auto* lf = static_cast<const Byte*>(std::memchr(p, '\n', n));
      if (lf == nullptr) {
        carry_.insert(carry_.end(), p, p + n);
        return;
      }
      const auto k = static_cast<std::size_t>(lf - p);
      if (carry_.empty()) {
        line(p, k, f);
      } else {
        carry_.insert(carry_.end(), p, p + k);
        line(carry_.data(), carry_.size(), f);
        carry_.clear();
      }
      p = lf + 1;
      n -= k + 1;
    }
  }
  template <typename F>
  void finish(F& f) {
    if (!carry_.empty()) f(carry_.data(), carry_.size(), false);
    carry_.clear();
  }

 private:
  template <typename F>
  static void line(const Byte* p, std::size_t n, F& f) {
    f(p, n != 0 && p[n - 1] == '\r' ? n - 1 : n, true);
  }
  std::vector<Byte> carry_;
};

// A temporary file that holds an input for the reads after the first.
class Spool {
 public:
  Spool() : f_(std::tmpfile()) {}
  ~Spool() {
    if (f_ != nullptr) std::fclose(f_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  bool ok() const { return f_ != nullptr && !failed_; }
  void write(const void* p, std::size_t n) {
    if (f_ != nullptr && std::fwrite(p, 1, n, f_) != n) failed_ = true;
  }
  void rewind() {
    if (f_ != nullptr) std::rewind(f_);
  }
  std::size_t read(Byte* dst, std::size_t n) { return f_ == nullptr ? 0 : std::fread(dst, 1, n, f_); }

 private:
  std::FILE* f_;
  bool failed_ = false;
};

// The output, in a buffer of its own.
class Output {
 public:
  Output(Sink& sink, std::size_t size) : sink_(sink), size_(size) { buf_.reserve(size + 256); }
  void write(const char* p, std::size_t n) {
    buf_.insert(buf_.end(), p, p + n);
    if (buf_.size() >= size_) flush();
  }
  void spaces(std::size_t n) { buf_.insert(buf_.end(), n, ' '); }
  void flush() {
    if (!buf_.empty() && !sink_.write(buf_.data(), buf_.size())) throw WriteFailed{};
    buf_.clear();
  }

 private:
  Sink& sink_;
  std::size_t size_;
  std::vector<char> buf_;
};

// What the first reads find: the time lines, the widths, the tracks with a
// kept event.
struct Findings {
  song::Song song;
  std::vector<bool> kept_tracks;
};

bool keeps(const SongOptions& options, const song::Song& s, const EventLine& e) {
  if (!options.selection.any()) return true;
  song::Place place;
  const bool placed = s.timeline(e.track_index).place(e.tick, place);
  return options.selection.keeps(e, placed ? &place : nullptr);
}

// The first read (`measuring` false) and the one that takes the widths again.
class Gather {
 public:
  Gather(const SongOptions& options, Findings& f, bool sixteen, bool measuring)
      : options_(options), f_(f), reader_(sixteen), measuring_(measuring) {
    if (measuring)
      f.song.begin_measure();
    else
      f.song.begin();
    f.kept_tracks.clear();
  }
  void operator()(const Byte* p, std::size_t n, bool) {
    reader_.read(p, n, e_);
    if (measuring_)
      f_.song.measure(e_);
    else
      f_.song.take(e_, reader_);
    if (e_.role == Role::event && options_.selection.any() && keeps(options_, f_.song, e_)) {
      if (f_.kept_tracks.size() <= e_.track_index) f_.kept_tracks.resize(e_.track_index + 1);
      f_.kept_tracks[e_.track_index] = true;
    }
  }

 private:
  const SongOptions& options_;
  Findings& f_;
  song::EventReader reader_;
  EventLine e_;
  bool measuring_;
};

// The read that shows the listing: each line through the listing's decoder,
// as the filter shows it, after its columns; the lines that the selection
// does not keep go nowhere.  The decoder may hold a text back over several
// lines, so what each line is waits in a queue until its output begins.
class Show {
 public:
  Show(const SongOptions& options, const Findings& f, const ListingChoice& choice, Output& out)
      : options_(options), f_(f), dec_(choice.texts, choice.sixteen), reader_(choice.sixteen), out_(out) {
    queue_.resize(64);
  }
  void operator()(const Byte* p, std::size_t n, bool ends) {
    reader_.read(p, n, e_);
    Entry& entry = push();
    entry.keep = decide();
    entry.columns.bars_size = entry.columns.clock_size = 0;
    if (e_.role == Role::event && (options_.bars || options_.clock)) f_.song.columns(e_, entry.columns);
    const std::size_t room = texts::Decoder::room(n);
    if (scratch_.size() < room) scratch_.resize(room);
    route(scratch_.data(), dec_.line(p, n, ends, scratch_.data()));
  }
  void finish() {
    if (scratch_.size() < texts::Decoder::room(0)) scratch_.resize(texts::Decoder::room(0));
    route(scratch_.data(), dec_.finish(scratch_.data()));
  }

 private:
  struct Entry {
    bool keep;
    song::ColumnTexts columns;
  };

  bool decide() {
    const bool selecting = options_.selection.any();
    const auto track_kept = [&] {
      return !selecting || (e_.track_index < f_.kept_tracks.size() && f_.kept_tracks[e_.track_index]);
    };
    if (e_.line.message != listing::kNone) return true;
    switch (e_.role) {
      case Role::header:
      case Role::message:
        return true;
      case Role::track_header:
      case Role::track_end:
        return track_kept();
      case Role::event:
        event_kept_ = keeps(options_, f_.song, e_);
        return event_kept_;
      case Role::event_more:
        return event_kept_;
      case Role::other:
        return e_.track < 0 || event_kept_;
    }
    return true;
  }

  Entry& push() {
    if (count_ == queue_.size()) {
      std::vector<Entry> bigger(2 * queue_.size());
      for (std::size_t i = 0; i < count_; ++i) bigger[i] = queue_[(head_ + i) % queue_.size()];
      queue_.swap(bigger);
      head_ = 0;
    }
    return queue_[(head_ + count_++) % queue_.size()];
  }

  // The columns of the output line that begins.
  void begin_line() {
    const Entry& entry = queue_[head_];
    head_ = (head_ + 1) % queue_.size();
    --count_;
    keep_ = entry.keep;
    if (!keep_) return;
    const song::ColumnTexts& c = entry.columns;
    if (options_.bars) {
      out_.spaces(f_.song.bars_width() - std::min(f_.song.bars_width(), c.bars_size));
      out_.write(c.bars, c.bars_size);
      out_.spaces(1);
    }
    if (options_.clock) {
      out_.spaces(f_.song.clock_width() - std::min(f_.song.clock_width(), c.clock_size));
      out_.write(c.clock, c.clock_size);
      out_.spaces(1);
    }
  }

  void route(const char* p, const char* end) {
    while (p != end) {
      if (at_start_) {
        begin_line();
        at_start_ = false;
      }
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* stop = lf == nullptr ? end : lf + 1;
      if (keep_) out_.write(p, static_cast<std::size_t>(stop - p));
      if (lf != nullptr) at_start_ = true;
      p = stop;
    }
  }

  const SongOptions& options_;
  const Findings& f_;
  texts::Decoder dec_;
  song::EventReader reader_;
  EventLine e_;
  Output& out_;
  std::vector<char> scratch_;
  std::vector<Entry> queue_;
  std::size_t head_ = 0, count_ = 0;
  bool at_start_ = true;
  bool keep_ = true;
  bool event_kept_ = true;
};

// A Sink that hands the listing's bytes on.
template <typename F>
class Handing final : public Sink {
 public:
  explicit Handing(F& f) : f_(f) {}
  bool write(const char* data, std::size_t size) override {
    f_(reinterpret_cast<const Byte*>(data), size);
    return true;
  }

 private:
  F& f_;
};

}  // namespace

bool SongOptions::take(std::string_view arg, bool& bad) {
  bad = false;
  if (arg == "--bars") {
    bars = true;
    return true;
  }
  if (arg == "--clock") {
    clock = true;
    return true;
  }
  return selection.take(arg, bad);
}

int run_song(const SongOptions& options, const ListingChoice& choice, const std::vector<std::string>& names,
             Files& files, Sink& out_sink, Sink& err, std::size_t buffer_size) {
  Output out(out_sink, buffer_size);
  std::vector<Byte> buf(std::max<std::size_t>(buffer_size, 16));
  Findings findings;
  int code = 0;
  try {
    for (const std::string& name : names) {
      std::string reason, warnings;
      std::unique_ptr<Source> source = files.open(name, reason);
      if (source == nullptr) {
        out.flush();
        message(err, name, reason.empty() ? "can't open" : reason);
        code = 1;
        continue;
      }
      Byte peeked[kPeek];
      std::size_t n = 0;
      for (std::size_t k; n < kPeek && (k = source->read(peeked + n, kPeek - n)) != 0;) n += k;
      const bool midi = is_midi(peeked, n);
      std::unique_ptr<Spool> spool;
      if (midi || name == "-") spool = std::make_unique<Spool>();

      // The first read.
      {
        Gather gather(options, findings, choice.sixteen, false);
        Lines lines;
        auto feed = [&](const Byte* p, std::size_t k) {
          if (spool) spool->write(p, k);
          lines.push(p, k, gather);
        };
        if (midi) {
          MidiSource midi_source(*source, peeked, n);
          Handing<decltype(feed)> sink(feed);
          Options listing;
          listing.time_mode = choice.total_time ? TimeMode::total : TimeMode::delta;
          listing.widths = choice.sixteen ? Widths::i16 : Widths::i32;
          const Outcome outcome = list(listing, files.listed_name(name), &midi_source, sink);
          warnings = trovink::warnings(outcome, "trovink-utf8", name);
          warnings.erase(std::remove(warnings.begin(), warnings.end(), '\r'), warnings.end());
          if (outcome.exit_code != 0) code = 1;
        } else {
          feed(peeked, n);
          for (std::size_t k; (k = source->read(buf.data(), buf.size())) != 0;) feed(buf.data(), k);
        }
        lines.finish(gather);
        reason = source->error();
        source.reset();
      }
      if (spool && !spool->ok()) {
        out.flush();
        message(err, name, "can't hold the input in a temporary file");
        code = 1;
        continue;
      }

      // The reads after it: from the temporary file, or the file again.
      std::string again;
      const auto read_again = [&](auto& consumer) {
        Lines lines;
        if (spool) {
          spool->rewind();
          for (std::size_t k; (k = spool->read(buf.data(), buf.size())) != 0;) lines.push(buf.data(), k, consumer);
        } else {
          std::unique_ptr<Source> s = files.open(name, again);
          if (s == nullptr) return;
          for (std::size_t k; (k = s->read(buf.data(), buf.size())) != 0;) lines.push(buf.data(), k, consumer);
          again = s->error();
        }
        lines.finish(consumer);
      };
      if (!findings.song.settled() && (options.bars || options.clock || options.selection.by_bar())) {
        Gather measure(options, findings, choice.sixteen, true);
        read_again(measure);
      }
      if (options.selection.any()) {
        out.write(options.selection.line().data(), options.selection.line().size());
        out.write("\n", 1);
      }
      Show show(options, findings, choice, out);
      read_again(show);
      show.finish();
      if (!again.empty()) reason = again;
      if (!warnings.empty()) {
        out.flush();
        err.write(warnings.data(), warnings.size());
      }
      if (reason.empty()) continue;
      out.flush();
      message(err, name, reason);
      code = 1;
    }
    out.flush();
  } catch (const WriteFailed&) {
    message(err, "write error", out_sink.error());
    return 1;
  }
  return code;
}

}  // namespace trovink::utf8
