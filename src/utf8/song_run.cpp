#include "utf8/song_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/files.h"
#include "song/events.h"
#include "song/song.h"
#include "utf8/summary_run.h"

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

// The read that shows the listing goes through the filter itself (run()
// over the same bytes, read through Classify), so that each line shows as
// the filter shows it; Prefix puts the columns in front of the filter's
// output lines, and leaves out the lines the selection does not keep.
// Lines in and lines out are one to one (the decoder holds a text back
// over several lines, and the filter reads ahead), so what each input line
// is waits in a queue until its output begins.
struct Entry {
  std::int32_t tick;
  std::uint32_t track_index;
  bool event;  // an event's first line: it has columns
  bool keep;
};

class Queue {
 public:
  Queue() : items_(1024) {}
  void push(const Entry& e) {
    if (count_ == items_.size()) {
      std::vector<Entry> bigger(2 * items_.size());
      for (std::size_t i = 0; i < count_; ++i) bigger[i] = items_[(head_ + i) & (items_.size() - 1)];
      items_.swap(bigger);
      head_ = 0;
    }
    items_[(head_ + count_++) & (items_.size() - 1)] = e;
  }
  // The next entry; a line with none (which the one-to-one order rules
  // out) is shown with no columns.
  Entry pop() {
    if (count_ == 0) return Entry{0, 0, false, true};
    const Entry e = items_[head_];
    head_ = (head_ + 1) & (items_.size() - 1);
    --count_;
    return e;
  }

 private:
  std::vector<Entry> items_;  // a power of two of them
  std::size_t head_ = 0, count_ = 0;
};

// What each line of the listing is, as the filter reads it.
class Classify final : public Source {
 public:
  Classify(Source& source, const SongOptions& options, const Findings& f, bool sixteen, Queue& queue)
      : source_(source), options_(options), f_(f), reader_(sixteen), queue_(queue) {}
  std::size_t read(unsigned char* dst, std::size_t size) override {
    const std::size_t k = source_.read(dst, size);
    if (k == 0)
      lines_.finish(*this);
    else
      lines_.push(dst, k, *this);
    return k;
  }
  bool failed() const override { return !source_.error().empty(); }
  std::string error() const override { return source_.error(); }
  bool close() override { return true; }

  void operator()(const Byte* p, std::size_t n, bool) {
    reader_.read(p, n, e_);
    queue_.push(Entry{e_.tick, static_cast<std::uint32_t>(e_.track_index), e_.role == Role::event, decide()});
  }

 private:
  bool decide() {
    if (!options_.selection.any()) return true;
    const auto track_kept = [&] {
      return e_.track_index < f_.kept_tracks.size() && f_.kept_tracks[e_.track_index];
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

  Source& source_;
  const SongOptions& options_;
  const Findings& f_;
  song::EventReader reader_;
  EventLine e_;
  Queue& queue_;
  Lines lines_;
  bool event_kept_ = true;
};

class Prefix final : public Sink {
 public:
  Prefix(Sink& out, const SongOptions& options, const Findings& f, Queue& queue)
      : out_(out), options_(options), f_(f), queue_(queue) {}
  bool write(const char* p, std::size_t size) override {
    // The most a line's columns take, and the bytes themselves.
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(p, p + size, '\n'));
    if (buf_.size() < size + lines * (blank_width() + 2 * sizeof(song::ColumnTexts::bars)))
      buf_.resize(size + lines * (blank_width() + 2 * sizeof(song::ColumnTexts::bars)));
    o_ = buf_.data();
    const char* const end = p + size;
    while (p != end) {
      if (at_start_) {
        begin_line();
        at_start_ = false;
      }
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* stop = lf == nullptr ? end : lf + 1;
      if (keep_) put(p, static_cast<std::size_t>(stop - p));
      if (lf != nullptr) at_start_ = true;
      p = stop;
    }
    const auto n = static_cast<std::size_t>(o_ - buf_.data());
    if (n == 0 || out_.write(buf_.data(), n)) return true;
    failed = true;
    return false;
  }
  std::string error() const override { return out_.error(); }
  bool failed = false;

 private:
  // The columns of the output line that begins.
  void begin_line() {
    const Entry e = queue_.pop();
    keep_ = e.keep;
    if (!keep_) return;
    if (!e.event) {
      spaces(blank_width());
      return;
    }
    if (!cached_ || e.tick != tick_ || e.track_index != track_index_) {
      f_.song.columns(e.track_index, e.tick, texts_);
      tick_ = e.tick;
      track_index_ = e.track_index;
      cached_ = true;
    }
    if (options_.bars) column(f_.song.bars_width(), texts_.bars, texts_.bars_size);
    if (options_.clock) column(f_.song.clock_width(), texts_.clock, texts_.clock_size);
  }
  void column(std::size_t width, const char* text, std::size_t size) {
    spaces(width - std::min(width, size));
    put(text, size);
    *o_++ = ' ';
  }
  void put(const char* p, std::size_t n) {
    std::memcpy(o_, p, n);
    o_ += n;
  }
  void spaces(std::size_t n) {
    std::memset(o_, ' ', n);
    o_ += n;
  }
  std::size_t blank_width() const {
    return (options_.bars ? f_.song.bars_width() + 1 : 0) + (options_.clock ? f_.song.clock_width() + 1 : 0);
  }

  Sink& out_;
  const SongOptions& options_;
  const Findings& f_;
  Queue& queue_;
  std::vector<char> buf_;
  char* o_ = nullptr;
  song::ColumnTexts texts_;
  std::int32_t tick_ = 0;
  std::uint32_t track_index_ = 0;
  bool cached_ = false;
  bool at_start_ = true;
  bool keep_ = true;
};

// The files of the read that shows: the one input, whatever its name.
class OneFile final : public Files {
 public:
  explicit OneFile(std::unique_ptr<Source> source) : source_(std::move(source)) {}
  std::unique_ptr<Source> open(const std::string&, std::string& reason) override {
    if (source_ == nullptr) reason = "can't open";
    return std::move(source_);
  }

 private:
  std::unique_ptr<Source> source_;
};

// Another Source, read through.
class Forward final : public Source {
 public:
  explicit Forward(Source& source) : source_(source) {}
  std::size_t read(unsigned char* dst, std::size_t size) override { return source_.read(dst, size); }
  bool failed() const override { return source_.failed(); }
  std::string error() const override { return source_.error(); }
  bool close() override { return true; }

 private:
  Source& source_;
};

// A Source over the temporary file.
class SpoolSource final : public Source {
 public:
  explicit SpoolSource(Spool& spool) : spool_(spool) { spool.rewind(); }
  std::size_t read(unsigned char* dst, std::size_t size) override { return spool_.read(dst, size); }
  bool close() override { return true; }

 private:
  Spool& spool_;
};

const char* texts_option(texts::Texts t) {
  switch (t) {
    case texts::Texts::japanese: return "--texts=japanese";
    case texts::Texts::western: return "--texts=western";
    case texts::Texts::utf8: return "--texts=utf-8";
    case texts::Texts::automatic: break;
  }
  return "--texts=auto";
}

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
  if (arg == "--summary" || arg == "--summary=json") {
    summary = arg == "--summary" ? Summary::words : Summary::json;
    return true;
  }
  if (arg.rfind("--summary=", 0) == 0) {
    bad = true;
    return true;
  }
  return selection.take(arg, bad);
}

int run_song(const SongOptions& options, const ListingChoice& choice, const std::vector<std::string>& names,
             Files& files, Sink& out_sink, Sink& err, std::size_t buffer_size) {
  if (options.summary != SongOptions::Summary::none)
    return run_summary(options.summary == SongOptions::Summary::json, choice, names, files, out_sink, err, buffer_size);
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
      out.flush();
      {
        // The filter over the listing, its lines classified as it reads them.
        std::unique_ptr<Source> listing;
        if (spool) {
          listing = std::make_unique<SpoolSource>(*spool);
        } else {
          listing = files.open(name, again);
        }
        if (listing != nullptr) {
          Queue queue;
          Classify classify(*listing, options, findings, choice.sixteen, queue);
          Prefix prefix(out_sink, options, findings, queue);
          OneFile one(std::make_unique<Forward>(classify));
          std::vector<const char*> argv{"trovink-utf8", texts_option(choice.texts)};
          if (choice.sixteen) argv.push_back("--16");
          argv.push_back("--");
          argv.push_back(name.c_str());
          const int shown = run(static_cast<int>(argv.size()), argv.data(), one, prefix, err, buffer_size);
          if (prefix.failed) return 1;  // the filter told of it
          if (shown != 0) code = 1;     // and of a failed read
          if (!spool) reason.clear();   // told by the filter, read again
          again.clear();
        }
      }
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
