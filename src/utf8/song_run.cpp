#include "utf8/song_run.h"

#include <algorithm>
#include <string>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "io/files.h"
#include "song/columns.h"
#include "song/events.h"
#include "song/line_selection.h"
#include "song/quick.h"
#include "song/song.h"
#include "utf8/summary_run.h"
#include "utf8/peeked.h"
#include "utf8/relay.h"
#include "utf8/spool.h"

#include "song/lines.h"

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;
using song::EventLine;
using song::Role;

using song::Lines;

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

using Findings = song::SelectionFindings;

// The first read (`measuring` false) and the one that takes the widths again.
class Gather {
 public:
  Gather(const SongOptions& options, Findings& f, bool measuring)
      : first_(options.selection, f, measuring, song::QuickReader::Words::shift_jis) {}
  void operator()(const Byte* p, std::size_t n, bool) { first_.line(p, n); }
  // The same read of a MIDI file from its own bytes, where it is a plain one.
  bool midi(Source& midi, std::string_view listed_name, bool sixteen) {
    return first_.midi(midi, listed_name, sixteen);
  }

 private:
  song::SelectionFirst first_;
};

// The read that shows the listing goes through the filter itself (run()
// over the same input), so that each line shows as the filter shows it;
// Prefix reads the filter's output lines as QuickReader reads them (their
// starts are the listing's own), puts the columns in front of each event's
// first line, and leaves out the lines the selection does not keep.
// Without a selection a channel event's line, most of any listing, is read
// by its time column alone (QuickReader::channel_line).
class Prefix {
 public:
  Prefix(Sink& out, const SongOptions& options, const Findings& f, std::size_t size)
      : out_(out),
        reader_(song::QuickReader::Words::utf8),
        columns_(f.song, options.bars, options.clock),
        selecting_(options.selection.any()),
        size_(size),
        lines_(options.selection, f) {
    buf_.resize(size + 4096);
    o_ = buf_.data();
  }
  // The next bytes of the filter's output, with their line feeds
  // (copy_finding_line_feeds).
  bool write(const char* p, std::size_t size, const std::uint64_t* bits) {
    const char* const end = p + size;
    LineFeeds feeds(p, end, bits);
    for (const char* lf; (lf = feeds.next()) != nullptr; p = lf + 1) {
      if (carry_.empty()) {
        line(p, static_cast<std::size_t>(lf + 1 - p), end);
      } else {
        carry_.insert(carry_.end(), p, lf + 1);
        line(carry_.data(), carry_.size(), nullptr);
        carry_.clear();
      }
    }
    carry_.insert(carry_.end(), p, end);
    return flush();
  }
  // The end of the output: a last line without a line feed.
  bool finish() {
    if (!carry_.empty()) line(carry_.data(), carry_.size(), nullptr);
    carry_.clear();
    return flush();
  }
  std::string error() const { return out_.error(); }
  bool failed = false;

 private:
  // Room for the columns before a line, and for the steps of copy().
  static constexpr std::size_t kColumns = song::EventColumns::kRoom;

  // The line feeds of [p, end) in turn, by their bits.
  class LineFeeds {
   public:
    LineFeeds(const char* p, const char* end, const std::uint64_t* bits)
        : at_(p), end_(end), words_(bits), bits_(p == end ? 0 : *bits) {}
    const char* next() {
      while (bits_ == 0) {
        at_ += 64;
        if (at_ >= end_) return nullptr;
        bits_ = *++words_;
      }
      const char* lf = at_ + std::countr_zero(bits_);
      bits_ &= bits_ - 1;
      return lf;
    }

   private:
    const char* at_;
    const char* const end_;
    const std::uint64_t* words_;
    std::uint64_t bits_;
  };

  // Copies n bytes in steps of 16, with no call: up to 15 bytes more are
  // read from `from` and written to `to`.
  static void copy(char* to, const char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 16) std::memcpy(to + i, from + i, 16);
  }

  // A line of the output, its line feed (if any) among its k bytes; `end`
  // is where the bytes readable after it end (nullptr: none).
  void line(const char* p, std::size_t k, const char* end) {
    const std::size_t n = k != 0 && p[k - 1] == '\n' ? k - 1 : k;
    const auto* b = reinterpret_cast<const Byte*>(p);
    bool event;
    std::size_t index;
    std::int64_t tick;
    if (!selecting_ && reader_.channel_line<false>(b, n)) {
      event = true;
      index = reader_.track_index();
      tick = reader_.tick();
    } else {
      reader_.read(b, n, e_);
      if (!lines_.keeps(e_)) return;
      event = e_.role == Role::event;
      index = e_.track_index;
      tick = e_.tick;
    }
    const std::size_t blank = columns_.blank();
    if (static_cast<std::size_t>(buf_.data() + buf_.size() - o_) < k + kColumns) {
      flush();
      if (buf_.size() < k + kColumns) buf_.resize(k + kColumns);
      o_ = buf_.data();
    }
    if (!event) {
      std::memset(o_, ' ', blank);
      o_ += blank;
    } else if (blank != 0) {
      o_ += columns_.write(o_, index, tick);
    }
    if (k <= 64 && end != nullptr && end - p >= 64) {
      // (most lines: one copy of a fixed size, with no branch on their length)
      std::memcpy(o_, p, 64);
    } else {
      std::memcpy(o_, p, k);
    }
    o_ += k;
    if (static_cast<std::size_t>(o_ - buf_.data()) >= size_) flush();
  }

  bool flush() {
    const auto n = static_cast<std::size_t>(o_ - buf_.data());
    o_ = buf_.data();
    if (n == 0 || failed || out_.write(buf_.data(), n)) return !failed;
    failed = true;
    return false;
  }

  Sink& out_;
  song::QuickReader reader_;
  song::EventColumns columns_;
  const bool selecting_;
  EventLine e_;
  std::size_t size_;
  std::vector<char> buf_;
  char* o_;
  std::vector<char> carry_;
  song::SelectionLines lines_;
};

// The files of the read that shows: the one input, whatever its name; a
// MIDI file shows by the name the command line's files give it.
class OneFile final : public Files {
 public:
  OneFile(std::unique_ptr<Source> source, const Files& files) : source_(std::move(source)), files_(files) {}
  std::unique_ptr<Source> open(const std::string&, std::string& reason) override {
    if (source_ == nullptr) reason = "can't open";
    return std::move(source_);
  }
  std::string listed_name(const std::string& name) const override { return files_.listed_name(name); }

 private:
  std::unique_ptr<Source> source_;
  const Files& files_;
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

// A Source read through `source`: the bytes peeked of it first, then the
// rest, its failures its own.
class Replayed final : public Source {
 public:
  Replayed(std::unique_ptr<Source> source, const unsigned char* peeked, std::size_t n)
      : source_(std::move(source)), peeked_(*source_, peeked, n) {}
  std::size_t read(unsigned char* dst, std::size_t size) override { return peeked_.read(dst, size); }
  bool failed() const override { return source_->failed(); }
  std::string error() const override { return source_->error(); }
  bool close() override { return source_->close(); }

 private:
  std::unique_ptr<Source> source_;
  PeekedSource peeked_;
};

// For a MIDI file, the read that shows lists it in a thread of its own, and
// the filter reads the listing: what run() does for a MIDI file, in two
// threads.  The outcome of the listing, after.
struct Listing {
  Source& midi;  // the file's bytes, its first ones peeked by run()'s rule
  std::string listed_name;
  trovink::Options options;
  Outcome outcome;
};

// run() over `argv` (its input through `files`) into `prefix`: the filter in
// a thread of its own, its output carried to this one through a Relay, so
// that the filter and the columns each take a processor; with `listing`,
// the filter reads the listing that another thread makes of the MIDI file.
// What the filter tells on `err` comes after what it wrote before is
// written on, as it would in one thread.
int show(const std::vector<const char*>& argv, Files& files, Prefix& prefix, Sink& err, std::size_t buffer_size,
         Listing* listing) {
  Relay relay(true), listed(false);
  AfterRelay after(relay, err);
  RelaySource listed_source(listed);
  struct ListedFile final : public Files {
    ListedFile(RelaySource& s, Files& files) : source(s), files(files) {}
    std::unique_ptr<Source> open(const std::string&, std::string&) override {
      struct Borrowed final : public Source {
        explicit Borrowed(RelaySource& s) : s(s) {}
        std::size_t read(unsigned char* dst, std::size_t size) override { return s.read(dst, size); }
        bool close() override { return true; }
        RelaySource& s;
      };
      return std::make_unique<Borrowed>(source);
    }
    std::string listed_name(const std::string& name) const override { return files.listed_name(name); }
    RelaySource& source;
    Files& files;
  } listed_file(listed_source, files);
  int shown = 1;
  std::exception_ptr failure, listing_failure;
  std::thread lister;
  if (listing != nullptr) {
    lister = std::thread([&] {
      try {
        listing->outcome = list(listing->options, listing->listed_name, &listing->midi, listed);
      } catch (...) {
        listing_failure = std::current_exception();
      }
      listed.close();
    });
  }
  std::thread filter([&] {
    try {
      shown = run(static_cast<int>(argv.size()), argv.data(), listing != nullptr ? listed_file : files, relay, after,
                  Context{false, buffer_size});
    } catch (...) {
      failure = std::current_exception();
    }
    listed.stop({});  // (what the filter did not read is not listed on)
    relay.close();
  });
  // (An exception here stops the threads' writes, and waits for their end.)
  struct Joined {
    Relay& relay;
    Relay& listed;
    std::thread& filter;
    std::thread& lister;
    ~Joined() {
      relay.stop({});
      listed.stop({});
      if (filter.joinable()) filter.join();
      if (lister.joinable()) lister.join();
    }
  } joined{relay, listed, filter, lister};
  const char* data;
  std::size_t size;
  const std::uint64_t* feeds;
  while (relay.take(data, size, feeds)) {
    // After a failed write the rest goes nowhere: the filter is told at its
    // next write.
    if (!prefix.failed && !prefix.write(data, size, feeds)) relay.stop(prefix.error());
    relay.done();
  }
  filter.join();
  if (lister.joinable()) lister.join();
  if (failure) std::rethrow_exception(failure);
  if (listing_failure) std::rethrow_exception(listing_failure);
  return shown;
}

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
             Files& files, Sink& out_sink, Sink& err, std::size_t buffer_size, bool pictures) {
  if (options.summary != SongOptions::Summary::none)
    return run_summary(options.summary == SongOptions::Summary::json, choice, names, files, out_sink, err, buffer_size);
  Output out(out_sink, buffer_size);
  std::vector<Byte> buf(std::max<std::size_t>(buffer_size, 16));
  Findings findings;
  int code = 0;
  try {
    for (const std::string& name : names) {
      std::string reason;
      std::unique_ptr<Source> source = files.open(name, reason);
      if (source == nullptr) {
        out.flush();
        message(err, name, reason.empty() ? "can't open" : reason);
        code = 1;
        continue;
      }
      // Standard input is kept for the reads after the first.
      std::unique_ptr<Spool> spool;
      if (name == "-") spool = std::make_unique<Spool>();
      Keeping input(*source, spool.get());

      // The first bytes of `from`, `n` of them into `peeked`.
      Byte peeked[listing::kMidiPeek];
      std::size_t n = 0;
      const auto peek = [&](Source& from) {
        n = 0;
        for (std::size_t k; n < listing::kMidiPeek && (k = from.read(peeked + n, listing::kMidiPeek - n)) != 0;) n += k;
      };
      // Reads the input, from `from` after peek(), into `consumer`: a MIDI
      // file's listing, or the listing itself.
      const auto read_into = [&](Source& from, auto& consumer) {
        Lines lines;
        if (listing::is_midi_file(peeked, n)) {
          PeekedSource midi(from, peeked, n);
          auto feed = [&](const Byte* p, std::size_t k) { lines.push(p, k, consumer); };
          Handing<decltype(feed)> sink(feed);
          Options listing;
          listing.time_mode = choice.total_time ? TimeMode::total : TimeMode::delta;
          listing.widths = choice.sixteen ? Widths::i16 : Widths::i32;
          list(listing, files.listed_name(name), &midi, sink);
        } else {
          lines.push(peeked, n, consumer);
          for (std::size_t k; (k = from.read(buf.data(), buf.size())) != 0;) lines.push(buf.data(), k, consumer);
        }
        lines.finish(consumer);
      };
      // The input again: from the temporary file, or opened again.
      std::string again;
      const auto reopen = [&]() -> std::unique_ptr<Source> {
        if (spool) return std::make_unique<SpoolSource>(*spool);
        return files.open(name, again);
      };
      // A read of the time lines, the widths and the kept tracks from
      // `from`: a MIDI file from its own bytes where it is a plain one
      // (song/midi_scan.h), or else its listing, from the input read again.
      const auto first_read = [&](Source& from, bool measuring) {
        peek(from);
        if (listing::is_midi_file(peeked, n)) {
          PeekedSource midi(from, peeked, n);
          if (Gather(options, findings, measuring).midi(midi, files.listed_name(name), choice.sixteen)) return;
          // The rest of standard input, which the scan did not read, goes
          // into the temporary file too.
          while (spool && from.read(buf.data(), buf.size()) != 0) {
          }
          std::unique_ptr<Source> s = reopen();
          if (s == nullptr) return;
          peek(*s);
          Gather gather(options, findings, measuring);
          read_into(*s, gather);
          return;
        }
        Gather gather(options, findings, measuring);
        read_into(from, gather);
      };

      // The first read: the time lines, the widths, the kept tracks.
      first_read(input, false);
      reason = source->error();
      source.reset();
      if (spool && !spool->ok()) {
        out.flush();
        message(err, name, "can't hold the input in a temporary file");
        code = 1;
        continue;
      }
      const bool widths = findings.song.take_widths() || !(options.bars || options.clock);
      if (!widths || (!findings.song.settled() && options.selection.by_bar())) {
        if (std::unique_ptr<Source> s = reopen()) first_read(*s, true);
      }

      if (options.selection.any()) {
        out.write(options.selection.line().data(), options.selection.line().size());
        out.write("\n", 1);
      }
      out.flush();
      // The filter over the input, the columns put in front of its lines.
      if (std::unique_ptr<Source> s = reopen()) {
        Prefix prefix(out_sink, options, findings, buffer_size);
        std::vector<const char*> argv{"trovink-utf8", texts_option(choice.texts)};
        if (choice.sixteen) argv.push_back("--16");
        if (choice.total_time) argv.push_back("/t");
        argv.push_back(pictures ? "--controls=pictures" : "--controls=raw");  // as the outer run decided
        argv.push_back("--");
        argv.push_back(name.c_str());
        peek(*s);
        int shown;
        if (listing::is_midi_file(peeked, n)) {
          // What run() does for a MIDI file, its listing made beside the
          // filter: then trovink's warnings, the exit code of a listing that
          // ended with one of its messages, and a failed read.
          PeekedSource midi(*s, peeked, n);
          Listing listed{midi, files.listed_name(name), {}, {}};
          listed.options.time_mode = choice.total_time ? TimeMode::total : TimeMode::delta;
          listed.options.widths = choice.sixteen ? Widths::i16 : Widths::i32;
          OneFile none(nullptr, files);
          shown = show(argv, none, prefix, err, buffer_size, &listed);
          if (prefix.failed || !prefix.finish()) {
            message(err, "write error", out_sink.error());
            return 1;
          }
          std::string warnings = trovink::warnings(listed.outcome, "trovink-utf8", name);
          warnings.erase(std::remove(warnings.begin(), warnings.end(), '\r'), warnings.end());
          if (!warnings.empty()) err.write(warnings.data(), warnings.size());
          if (listed.outcome.exit_code != 0) shown = 1;
          if (!s->error().empty()) {
            message(err, name, s->error());
            shown = 1;
          }
        } else {
          OneFile one(std::make_unique<Replayed>(std::move(s), peeked, n), files);
          shown = show(argv, one, prefix, err, buffer_size, nullptr);
          if (prefix.failed || !prefix.finish()) {
            message(err, "write error", out_sink.error());
            return 1;
          }
        }
        if (shown != 0) code = 1;  // a failed read, or a MIDI file's listing that ended with a message: told
        if (!spool) reason.clear();  // read again, and told by the filter
      } else {
        reason = again;
      }
      if (reason.empty()) continue;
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
