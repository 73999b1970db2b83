#include "song/summary_scan.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "song/midi_scan.h"

namespace trovink::song {

namespace {

// The exclusive messages of a file, counted by what names them, and named
// together.  The listing names a message by its status and the first ten
// bytes of the capture buffer after it alone (the same in both widths), so
// the listing of a file of such messages, those ten bytes the data of each,
// names them.  The messages are counted by those bytes, each with the place
// of its first; a few thousand such counts, and those at the end, are named
// and given the summary in the order of their first message, which is the
// order of each name's first.
class ExclusiveCounts {
 public:
  explicit ExclusiveCounts(bool sixteen) : sixteen_(sixteen) {}
  void add(int status, const unsigned char* capture, Summary& summary) {
    // The key: the status and the ten bytes, in two words.
    std::uint64_t lo;
    std::memcpy(&lo, capture, 8);
    const std::uint32_t hi = capture[8] | std::uint32_t{capture[9]} << 8 | static_cast<std::uint32_t>(status) << 16 |
                             1u << 24;  // (bit 24: a slot in use)
    if (2 * (used_ + 1) > table_.size()) grow();
    Count& c = find(lo, hi);
    if (c.hi != 0) {
      ++c.count;
      ++seen_;
      return;
    }
    c = Count{lo, hi, 1, seen_++};
    if (++used_ >= kKept) give(summary);
  }
  // The counts so far, named, to the summary.
  void give(Summary& summary) {
    if (used_ == 0) return;
    order_.clear();
    for (const Count& c : table_)
      if (c.hi != 0) order_.push_back(&c);
    std::sort(order_.begin(), order_.end(), [](const Count* x, const Count* y) { return x->first < y->first; });
    midi_.assign("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk", 18);
    const auto length = static_cast<std::uint32_t>(13 * order_.size());
    for (int i = 3; i >= 0; --i) midi_ += static_cast<char>(length >> (8 * i) & 0xFF);
    for (const Count* c : order_) {
      char event[13];
      event[0] = '\0';  // at its delta time 0: the status, ten data bytes
      event[1] = static_cast<char>(c->hi >> 16 & 0xFF);
      event[2] = '\x0a';
      std::memcpy(event + 3, &c->lo, 8);
      event[11] = static_cast<char>(c->hi & 0xFF);
      event[12] = static_cast<char>(c->hi >> 8 & 0xFF);
      midi_.append(event, 13);
    }
    MemorySource source(midi_);
    listing_.text.clear();
    Options options;
    options.widths = sixteen_ ? Widths::i16 : Widths::i32;
    list(options, "", &source, listing_);
    // Each message's line, in order, after the track's header.
    const std::string& t = listing_.text;
    std::size_t at = t.find(" data length=");
    at = at == std::string::npos ? t.size() : t.find("\r\n", at) + 2;
    for (const Count* c : order_) {
      const std::size_t lf = std::min(t.find("\r\n", at), t.size());
      summary.exclusive(summary.exclusive_name(reinterpret_cast<const unsigned char*>(t.data()) + at, lf - at),
                        c->count);
      at = std::min(lf + 2, t.size());
    }
    std::fill(table_.begin(), table_.end(), Count{});
    used_ = 0;
  }

 private:
  // An open table of at least twice as many slots as the counts it holds
  // (kKept at most), made larger as they come.
  static constexpr std::size_t kKept = 8192;
  struct Count {
    std::uint64_t lo = 0;
    std::uint32_t hi = 0;  // 0: a free slot
    std::int64_t count = 0, first = 0;
  };
  // The slot of this key, or the free one where it goes.
  Count& find(std::uint64_t lo, std::uint32_t hi) {
    const std::size_t mask = table_.size() - 1;
    std::size_t i = static_cast<std::size_t>((lo ^ (std::uint64_t{hi} << 29)) * 0x9E3779B97F4A7C15ull >> 40) & mask;
    while (table_[i].hi != 0 && (table_[i].hi != hi || table_[i].lo != lo)) i = (i + 1) & mask;
    return table_[i];
  }
  void grow() {
    std::vector<Count> old(table_.empty() ? 128 : 2 * table_.size());
    old.swap(table_);
    for (const Count& c : old)
      if (c.hi != 0) find(c.lo, c.hi) = c;
  }
  bool sixteen_;
  std::vector<Count> table_;
  std::size_t used_ = 0;
  std::int64_t seen_ = 0;
  // (kept from one naming to the next)
  std::vector<const Count*> order_;
  std::string midi_;
  StringSink listing_;
};

// The notes still open in a track, as NotePairs pairs them: for each
// channel and key the start of the earliest and how many there are; the
// later ones, where a key is struck again before it ends, in a queue of
// their own.
class OpenNotes {
 public:
  // A note-on of velocity 1 or more.
  void on(int c, int key, std::int32_t tick) {
    Slot& s = slots_[index(c, key)];
    if (s.count++ == 0)
      s.first = tick;
    else
      later(c, key).push(tick);
    ++open_;
  }
  // A note-off, or a note-on of velocity 0: the earliest open note of its
  // key ends; its length into `longest`.
  void off(int c, int key, std::int32_t tick, std::int64_t& longest) {
    Slot& s = slots_[index(c, key)];
    if (s.count == 0) return;
    longest = std::max<std::int64_t>(longest, std::int64_t{tick} - s.first);
    if (--s.count != 0) s.first = later(c, key).pop();
    --open_;
  }
  // At the track's end, each note still open ends at its last event:
  // `f(channel, length)` for each; then none is open.
  template <typename F>
  void end(std::int32_t last, F f) {
    if (open_ == 0) return;
    for (int c = 0; c < 16; ++c)
      for (int key = 0; key < 128; ++key) {
        Slot& s = slots_[index(c, key)];
        if (s.count == 0) continue;
        f(c, std::int64_t{last} - s.first);
        if (s.count > 1) {
          Queue& q = later(c, key);
          for (std::size_t i = q.head; i < q.starts.size(); ++i) f(c, std::int64_t{last} - q.starts[i]);
          q = Queue{};
        }
        s.count = 0;
      }
    open_ = 0;
  }

 private:
  struct Slot {
    std::int32_t first;
    std::uint32_t count;
  };
  struct Queue {
    std::vector<std::int32_t> starts;
    std::size_t head = 0;
    void push(std::int32_t tick) { starts.push_back(tick); }
    std::int32_t pop() {
      const std::int32_t t = starts[head++];
      if (head == starts.size()) {
        starts.clear();
        head = 0;
      }
      return t;
    }
  };
  static std::size_t index(int c, int key) { return static_cast<std::size_t>(c << 7 | (key & 127)); }
  Queue& later(int c, int key) {
    if (later_.empty()) later_.resize(16 * 128);
    return later_[index(c, key)];
  }

  std::vector<Slot> slots_ = std::vector<Slot>(16 * 128, Slot{0, 0});
  std::vector<Queue> later_;  // (made at the first key struck twice)
  std::int64_t open_ = 0;
};

// What scan_midi gives, to the time lines and the figures as the lines of
// the listing give it.  What each event adds to its track's figures and to
// the time line's latest tick is added up over the track and given at its
// end (the latest tick before a tempo or signature too, which decides on
// it); what each channel message adds to its channel, over a stretch of the
// track under one port.
class Scan {
 public:
  Scan(Song& song, Summary& summary, bool sixteen) : song_(song), summary_(summary), exclusives_(sixteen) {}

  void header(int f, int track_count, std::uint32_t d) {
    format_ = f;
    division_ = d;
    summary_.header(f, d, track_count);
  }
  void track(std::size_t i) {
    end();
    index_ = i;
    song_.take(scanned::track_header(i), format_, division_);
    summary_.track_header(static_cast<std::int64_t>(i));
    figures_ = &summary_.current_track();
  }
  // The channel messages from here on while 16 bytes of the track's data
  // or more stand in the buffer, up to the first other event
  // (midi_scan::read_channels); false where the file is not plain.
  bool channel_run(MidiBytes& in, midi_scan::Track& t) {
    Running r = running();
    const bool plain = midi_scan::read_channels(in, t, [&](const ChannelMessage& m) { step(r, m); });
    keep(r);
    return plain;
  }
  // Channel messages that event() reads.
  void channels(const ChannelMessage* m, std::size_t n) {
    Running r = running();
    for (const ChannelMessage* const end = m + n; m != end; ++m) step(r, *m);
    keep(r);
  }
  void exclusive(std::int32_t tick, int status, const midi_scan::Capture& capture) {
    event(tick);
    exclusives_.add(status, capture.data(), summary_);
  }
  void meta(std::int32_t tick, int type, std::uint32_t length, const midi_scan::Capture& capture) {
    const EventLine e = scanned::meta(index_, tick, type, length, capture.data());
    if (scanned::times(type, length)) {
      time();
      song_.take(e, format_, division_);
    }
    event(tick);
    Summary::Meta m;
    m.type = type;
    if (type == 3) {
      // A track name's text as the listing shows it.
      m.text = capture.data();
      m.text_size = std::strlen(reinterpret_cast<const char*>(capture.data()));
      m.cut = length >= 1024;
    }
    m.port = e.port;
    if (m.port >= 0) give_channels();  // (the figures so far are the port's before)
    m.numerator = e.numerator;
    m.power = e.power;
    m.key_sharps = e.key_sharps;
    m.key_minor = e.key_minor;
    summary_.meta(*figures_, tick, m);
  }
  // After the last track.
  void finish() {
    end();
    exclusives_.give(summary_);
  }

 private:
  // The figures that each channel message adds to, in locals over a run of
  // messages, so that they stay in registers: the track's, and the
  // channel's of the last message (most tracks play on one).
  struct Running {
    std::int64_t count, latest;
    std::int32_t last;
    std::uint32_t bits, used;
    int c;
    Summary::ChannelTally held;
  };
  Running running() const { return Running{count_, latest_, last_, bits_, used_, current_, tally_[current_]}; }
  void keep(const Running& r) {
    count_ = r.count;
    latest_ = r.latest;
    last_ = r.last;
    bits_ = r.bits;
    used_ = r.used;
    current_ = r.c;
    tally_[r.c] = r.held;
  }
  // A channel message's steps.  What is left to a call is rare: a key
  // struck again before it ends, a bank select, a program change.
  [[gnu::always_inline]] void step(Running& r, const ChannelMessage& m) {
    const std::int32_t tick = m.tick;
    ++r.count;
    r.latest = std::max<std::int64_t>(r.latest, tick);
    r.last = tick;
    const int channel = m.status & 0x0F;
    const int kind = m.status >> 4;
    const int a = m.a, b = m.b;
    r.bits |= 1u << channel;
    r.used |= static_cast<std::uint32_t>(kind != 0xA) << channel;  // (key pressure: a note's kind, and no note)
    if (channel != r.c) [[unlikely]] {
      tally_[r.c] = r.held;
      r.c = channel;
      r.held = tally_[channel];
    }
    // (Tests in the order of how common each kind is: a jump by the kind
    // would mostly be mispredicted.)
    if (kind <= 0x9) {
      if (kind == 0x9 && b > 0) {
        ++r.held.notes;
        r.held.lowest = std::min(r.held.lowest, a);
        r.held.highest = std::max(r.held.highest, a);
        open_.on(channel, a, tick);
      } else {
        open_.off(channel, a, tick, r.held.longest);
      }
    } else if (kind == 0xC || (kind == 0xB && (a == 0 || a == 32))) [[unlikely]] {
      if (kind == 0xC)
        summary_.program(channel, a);
      else
        summary_.control(channel, a, b);  // a bank select
    }
  }
  void event(std::int32_t tick) {
    ++count_;
    latest_ = std::max<std::int64_t>(latest_, tick);
    last_ = tick;
  }
  // The latest tick of the track so far to its time line.
  void time() {
    if (latest_ != INT64_MIN) song_.take_plain(index_, static_cast<std::int32_t>(latest_));
  }
  // The channels' figures so far to the Summary, under the port in force.
  void give_channels() {
    for (std::uint32_t u = used_; u != 0; u &= u - 1) {
      const int c = std::countr_zero(u);
      figures_->notes += tally_[c].notes;
      summary_.tally(c, tally_[c]);
      tally_[c] = Summary::ChannelTally{};
    }
    used_ = 0;
  }
  // The end of the current track's events.
  void end() {
    if (figures_ == nullptr) return;
    open_.end(last_, [&](int c, std::int64_t length) {
      tally_[c].longest = std::max(tally_[c].longest, length);
      used_ |= 1u << c;
    });
    give_channels();
    time();
    summary_.events(*figures_, count_, latest_, index_, last_, bits_);
    count_ = 0;
    latest_ = INT64_MIN;
    bits_ = 0;
  }

  Song& song_;
  Summary& summary_;
  ExclusiveCounts exclusives_;
  std::int64_t format_ = 1;
  std::uint32_t division_ = 0;
  std::size_t index_ = 0;            // the current track's
  TrackFigures* figures_ = nullptr;  // the current track's
  // The current track's events not yet given: how many, the latest and the
  // last of their ticks, their channels.
  std::int64_t count_ = 0, latest_ = INT64_MIN;
  std::int32_t last_ = 0;
  std::uint32_t bits_ = 0;
  // The channels' figures of the stretch so far, and the channels used in it.
  Summary::ChannelTally tally_[16];
  std::uint32_t used_ = 0;
  int current_ = 0;  // the channel of the last message
  OpenNotes open_;
};

}  // namespace

bool summary_scan(Source& midi, bool sixteen, Song& song, Summary& summary) {
  Scan scan(song, summary, sixteen);
  if (!scan_midi(midi, sixteen, scan)) return false;
  scan.finish();
  return true;
}

}  // namespace trovink::song
