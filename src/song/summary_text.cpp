#include "song/summary_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <array>
#include <initializer_list>
#include <unordered_map>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <memory>

#include "song/midi_scan.h"

namespace trovink::song {

namespace {

using Byte = unsigned char;

constexpr const char* kCut = "the file can't be listed to its end";

class Handing final : public Sink {
 public:
  explicit Handing(SummaryGather& g) : g_(g) {}
  bool write(const char* data, std::size_t size) override {
    g_.bytes(reinterpret_cast<const Byte*>(data), size);
    return true;
  }

 private:
  SummaryGather& g_;
};

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  std::string s = b;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// A warning as the summary tells it: without the program's name and
// "warning: " in front.
std::string warning(const std::string& line) {
  constexpr std::string_view kFront = "trovink-utf8: warning: ";
  return line.rfind(kFront, 0) == 0 ? line.substr(kFront.size()) : line;
}

std::string bpm(std::uint32_t us) { return number(60000000.0 / us, 3); }


// The tempo map of the file: the tempos in force from tick 0 on.
std::vector<Timeline::Tempo> tempos_of(const Song& s) {
  std::vector<Timeline::Tempo> t = s.timeline(0).tempos();
  if (t.size() > 1 && t[1].tick == 0) t.erase(t.begin());  // the default, replaced at tick 0
  // Those of one tick: the last in force.
  std::vector<Timeline::Tempo> out;
  for (const auto& x : t) {
    if (!out.empty() && out.back().tick == x.tick)
      out.back() = x;
    else
      out.push_back(x);
  }
  return out;
}

std::string place_text(const Song& s, std::size_t index, std::int64_t tick) {
  Place place;
  char b[32];
  if (!s.timeline(index).place(tick, place)) return "tick " + std::to_string(tick);
  return std::string(b, bar_text(place, b)) + " (tick " + std::to_string(tick) + ")";
}

std::string words(const SummaryTold& t, const Figures& f, const Song& s) {
  std::string o = "file=" + t.file + "\n";
  if (!f.header) {
    if (!t.error.empty()) o += "error: " + t.error + "\n";
    return o;
  }
  o += "format " + std::to_string(f.format) + ", division " + std::to_string(f.division) + ", " +
       std::to_string(f.track_count) + (f.track_count == 1 ? " track\n" : " tracks\n");
  const Timeline& last = s.timeline(f.last_index);
  std::int64_t ms;
  Place place;
  char b[32];
  o += "length: " + std::to_string(std::max<std::int64_t>(f.last_tick, 0)) + " ticks";
  if (f.last_tick >= 0 && last.place(f.last_tick, place))
    o += ", " + std::to_string(place.bar) + (place.bar == 1 ? " bar" : " bars");
  if (f.last_tick >= 0 && last.clock(f.last_tick, ms)) o += ", " + std::string(b, clock_text(ms, b));
  o += "\n";
  if (!s.timeline(0).smpte()) {
    const auto tempos = tempos_of(s);
    std::uint32_t low = tempos[0].us, high = tempos[0].us;
    for (const auto& x : tempos) {
      low = std::min(low, x.us);
      high = std::max(high, x.us);
    }
    o += "tempo: " + bpm(tempos[0].us) + " BPM at the start, " + std::to_string(tempos.size() - 1) +
         (tempos.size() == 2 ? " change" : " changes") + "; slowest " + bpm(high) + " BPM, fastest " + bpm(low) +
         " BPM\n";
  }
  o += "time signatures:";
  if (f.time_signatures.empty()) o += " none (4/4)";
  for (std::size_t i = 0; i < f.time_signatures.size(); ++i) {
    const auto& c = f.time_signatures[i];
    o += std::string(i == 0 ? " " : ", ") + std::to_string(c.a) + "/" +
         (c.b < 31 ? std::to_string(1u << c.b) : "?") + " at " + place_text(s, 0, c.tick);
  }
  o += "\nkey signatures:";
  if (f.key_signatures.empty()) o += " none";
  for (std::size_t i = 0; i < f.key_signatures.size(); ++i) {
    const auto& c = f.key_signatures[i];
    o += std::string(i == 0 ? " " : ", ") + key_signature_name(c.a, c.b) + " at " +
         place_text(s, 0, c.tick);
  }
  o += "\n";
  for (const auto& ch : f.channels) {
    o += "channel " + std::to_string(ch.channel);
    if (ch.port >= 0) o += " of port " + std::to_string(ch.port);
    o += ":";
    for (std::size_t i = 0; i < ch.programs.size(); ++i) {
      const auto& p = ch.programs[i];
      o += std::string(i == 0 ? " program " : ", program ") + std::to_string(p.program) + " (bank " +
           std::to_string(p.bank_msb) + "/" + std::to_string(p.bank_lsb) + ")";
      if (!p.name.empty()) o += " " + p.name;
    }
    if (!ch.programs.empty()) o += ";";
    o += " " + std::to_string(ch.notes) + (ch.notes == 1 ? " note" : " notes");
    if (ch.lowest >= 0) o += ", " + key_name(ch.lowest) + " to " + key_name(ch.highest);
    o += "\n";
  }
  for (const auto& tr : f.tracks) {
    o += "track " + std::to_string(tr.number);
    if (!tr.name.empty()) o += " \"" + tr.name + "\"";
    o += ": " + std::to_string(tr.events) + (tr.events == 1 ? " event, " : " events, ") + std::to_string(tr.notes) +
         (tr.notes == 1 ? " note" : " notes") + ", channels";
    if (tr.channels == 0) o += " none";
    for (int c = 0, first = 1; c < 16; ++c)
      if (tr.channels >> c & 1) {
        o += first != 0 ? " " : ", ";
        o += std::to_string(c);
        first = 0;
      }
    o += "\n";
  }
  if (!f.exclusive.empty()) {
    o += "exclusive:";
    for (std::size_t i = 0; i < f.exclusive.size(); ++i)
      o += std::string(i == 0 ? " " : ", ") + f.exclusive[i].first +
           (f.exclusive[i].second > 1 ? " (" + std::to_string(f.exclusive[i].second) + ")" : "");
    o += "\n";
  }
  std::size_t from = 0;
  for (std::size_t lf; (lf = t.warnings.find('\n', from)) != std::string::npos; from = lf + 1)
    o += "warning: " + warning(t.warnings.substr(from, lf - from)) + "\n";
  if (!t.error.empty()) o += "error: " + t.error + "\n";
  return o;
}

std::string json(const SummaryTold& t, const Figures& f, const Song& s) {
  std::string o = "{\"file\":" + json_string(t.file);
  if (f.header) {
    o += ",\"format\":" + std::to_string(f.format) + ",\"division\":" + std::to_string(f.division) + ",\"tracks\":[";
    for (std::size_t i = 0; i < f.tracks.size(); ++i) {
      const auto& tr = f.tracks[i];
      o += std::string(i == 0 ? "" : ",") + "{\"number\":" + std::to_string(tr.number) +
           ",\"name\":" + json_string(tr.name) + ",\"events\":" + std::to_string(tr.events) +
           ",\"notes\":" + std::to_string(tr.notes) + ",\"channels\":[";
      for (int c = 0, first = 1; c < 16; ++c)
        if (tr.channels >> c & 1) {
          o += first != 0 ? "" : ",";
          o += std::to_string(c);
          first = 0;
        }
      o += "]}";
    }
    o += "],\"ticks\":" + std::to_string(std::max<std::int64_t>(f.last_tick, 0));
    const Timeline& last = s.timeline(f.last_index);
    std::int64_t ms;
    Place place;
    o += ",\"seconds\":";
    o += f.last_tick >= 0 && last.clock(f.last_tick, ms) ? number(static_cast<double>(ms) / 1000.0, 3) : "null";
    o += ",\"bars\":";
    o += f.last_tick >= 0 && last.place(f.last_tick, place) ? std::to_string(place.bar) : "null";
    o += ",\"tempos\":[";
    if (!s.timeline(0).smpte()) {
      const auto tempos = tempos_of(s);
      for (std::size_t i = 0; i < tempos.size(); ++i)
        o += std::string(i == 0 ? "" : ",") + "{\"tick\":" + std::to_string(tempos[i].tick) +
             ",\"bpm\":" + bpm(tempos[i].us) + "}";
    }
    o += "],\"time_signatures\":[";
    for (std::size_t i = 0; i < f.time_signatures.size(); ++i) {
      const auto& c = f.time_signatures[i];
      o += std::string(i == 0 ? "" : ",") + "{\"tick\":" + std::to_string(c.tick) + ",\"numerator\":" +
           std::to_string(c.a) + ",\"denominator\":" + (c.b < 31 ? std::to_string(1u << c.b) : "null");
      o += s.timeline(0).place(c.tick, place) ? ",\"bar\":" + std::to_string(place.bar) : "";
      o += "}";
    }
    o += "],\"key_signatures\":[";
    for (std::size_t i = 0; i < f.key_signatures.size(); ++i) {
      const auto& c = f.key_signatures[i];
      o += std::string(i == 0 ? "" : ",") + "{\"tick\":" + std::to_string(c.tick) + ",\"sharps\":" +
           std::to_string(c.a) + ",\"minor\":" + (c.b != 0 ? "true" : "false") + ",\"key\":" +
           json_string(key_signature_name(c.a, c.b)) + "}";
    }
    o += "],\"channels\":[";
    for (std::size_t i = 0; i < f.channels.size(); ++i) {
      const auto& ch = f.channels[i];
      o += std::string(i == 0 ? "" : ",") + "{\"channel\":" + std::to_string(ch.channel);
      if (ch.port >= 0) o += ",\"port\":" + std::to_string(ch.port);
      o += ",\"programs\":[";
      for (std::size_t k = 0; k < ch.programs.size(); ++k) {
        const auto& p = ch.programs[k];
        o += std::string(k == 0 ? "" : ",") + "{\"program\":" + std::to_string(p.program) +
             ",\"bank_msb\":" + std::to_string(p.bank_msb) + ",\"bank_lsb\":" + std::to_string(p.bank_lsb) +
             ",\"name\":" + json_string(p.name) + "}";
      }
      o += "],\"notes\":" + std::to_string(ch.notes);
      if (ch.lowest >= 0)
        o += ",\"lowest\":{\"key\":" + std::to_string(ch.lowest) + ",\"name\":" + json_string(key_name(ch.lowest)) +
             "},\"highest\":{\"key\":" + std::to_string(ch.highest) +
             ",\"name\":" + json_string(key_name(ch.highest)) + "}";
      o += ",\"longest_note\":" + std::to_string(ch.longest) + "}";
    }
    o += "],\"exclusive\":[";
    for (std::size_t i = 0; i < f.exclusive.size(); ++i)
      o += std::string(i == 0 ? "" : ",") + "{\"name\":" + json_string(f.exclusive[i].first) +
           ",\"count\":" + std::to_string(f.exclusive[i].second) + "}";
    o += "],\"warnings\":[";
    std::size_t from = 0;
    for (std::size_t lf; (lf = t.warnings.find('\n', from)) != std::string::npos; from = lf + 1)
      o += std::string(from == 0 ? "" : ",") + json_string(warning(t.warnings.substr(from, lf - from)));
    o += "]";
  }
  if (!t.error.empty()) o += ",\"error\":" + json_string(t.error);
  return o + "}\n";
}

}  // namespace

void SummaryGather::bytes(const Byte* p, std::size_t n) {
  auto f = [this](const Byte* q, std::size_t k, bool ends) { line(q, k, ends); };
  lines_.push(p, n, f);
}

void SummaryGather::end() {
  auto f = [this](const Byte* q, std::size_t k, bool ends) { line(q, k, ends); };
  lines_.finish(f);
}

void SummaryGather::line(const Byte* p, std::size_t n, bool) {
  reader_.read(p, n, e_);
  song_.take(e_, reader_);
  summary_.take(p, n, e_, reader_);
}

namespace {

// The scan in a thread of its own, what it gives handed over in blocks of
// records (with the bytes that exclusive and meta events bring), so that the
// reading of the file and the figures each take a processor.
// A channel message takes a record; anything else two, the second of them
// telling where its bytes begin (for the header its format, track count and
// division; a track's index; an exclusive message's ten capture bytes; a
// meta event's length, the size of its text (a track name's), and its first
// bytes or that text).  Eight bytes a record: the cache lines that go from
// one thread to the other are what the handing over costs.
struct ScanRecord {
  enum Kind : std::uint8_t { header = 1, track, exclusive, meta };
  std::int32_t tick;    // (in the second record: where the bytes begin)
  std::uint8_t status;  // a channel message's status (80 to EF), or the Kind
  std::uint8_t a, b;    // its data bytes; an exclusive's status; a meta event's type
  std::uint8_t one;     // a channel message of one data byte
};
struct ScanBlock {
  std::vector<ScanRecord> records = std::vector<ScanRecord>(8192);
  std::size_t count = 0;  // records filled
  std::vector<unsigned char> bytes;
};

class Handoff {
 public:
  static constexpr std::size_t kBytes = 1 << 16;
  // The scan's side: the block to fill, waiting for one; false once the
  // other side has stopped.
  ScanBlock* fill() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || filled_ - done_ < blocks_.size(); });
    if (stopped_) return nullptr;
    ScanBlock* block = &blocks_[filled_ % blocks_.size()];
    block->count = 0;
    block->bytes.clear();
    return block;
  }
  void filled() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
  }
  void close(bool plain) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      plain_ = plain;
    }
    changed_.notify_all();
  }
  // The other side: the next block, waiting for one; nullptr at the end.
  const ScanBlock* take() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || taken_ < filled_; });
    return taken_ == filled_ ? nullptr : &blocks_[taken_++ % blocks_.size()];
  }
  void done() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++done_;
    }
    changed_.notify_all();
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  bool plain() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plain_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ScanBlock> blocks_ = std::vector<ScanBlock>(4);
  std::uint64_t filled_ = 0, taken_ = 0, done_ = 0;
  bool closed_ = false, plain_ = false, stopped_ = false;
};

// What scan_midi gives, as records.
struct ScanRecorder {
  Handoff& handoff;
  ScanBlock* block = nullptr;
  // Where the next record goes, and the block's end (equal: none to fill).
  ScanRecord* at = nullptr;
  ScanRecord* end = nullptr;

  // Room for a record (and for `bytes` of its own): false once the other
  // side has stopped.
  bool room(std::size_t bytes = 0) {
    if (end - at >= 2 && (bytes == 0 || block->bytes.size() + bytes <= Handoff::kBytes)) [[likely]]
      return true;
    hand();
    block = handoff.fill();
    if (block == nullptr) return false;
    at = block->records.data();
    end = at + block->records.size();
    return true;
  }
  // The block filled so far, to the other side.
  void hand() {
    if (block == nullptr) return;
    block->count = static_cast<std::size_t>(at - block->records.data());
    handoff.filled();
    block = nullptr;
    at = end = nullptr;
  }
  // An event of two records, with these bytes.
  void other(ScanRecord::Kind kind, std::int32_t tick, int a, std::initializer_list<std::uint32_t> numbers,
             const unsigned char* p = nullptr, std::size_t n = 0) {
    if (!room(4 * numbers.size() + n)) return;
    const auto there = static_cast<std::int32_t>(block->bytes.size());
    for (const std::uint32_t v : numbers) {
      unsigned char w[4];
      std::memcpy(w, &v, 4);
      block->bytes.insert(block->bytes.end(), w, w + 4);
    }
    block->bytes.insert(block->bytes.end(), p, p + n);
    *at++ = {tick, kind, static_cast<std::uint8_t>(a), 0, 0};
    *at++ = {there, 0, 0, 0, 0};
  }
  void header(int format, int track_count, std::uint32_t division) {
    other(ScanRecord::header, 0, 0,
          {static_cast<std::uint32_t>(format), static_cast<std::uint32_t>(track_count), division});
  }
  void track(std::size_t index) { other(ScanRecord::track, 0, 0, {static_cast<std::uint32_t>(index)}); }
  void channels(const ChannelMessage* m, std::size_t n) {
    for (const ChannelMessage* const last = m + n; m != last; ++m)
      if (room()) *at++ = {m->tick, m->status, m->a, static_cast<std::uint8_t>(m->b), m->b < 0};
  }
  void exclusive(std::int32_t tick, int status, const midi_scan::Capture& capture) {
    other(ScanRecord::exclusive, tick, status, {}, capture.data(), 10);
  }
  void meta(std::int32_t tick, int type, std::uint32_t length, const midi_scan::Capture& capture) {
    // Its first four bytes, or a track name's text as the listing shows it.
    const std::size_t text = type == 3 ? std::strlen(reinterpret_cast<const char*>(capture.data())) : 0;
    other(ScanRecord::meta, tick, type, {length, static_cast<std::uint32_t>(text)}, capture.data(),
          std::max<std::size_t>(4, text));
  }
};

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
    std::string key(11, '\0');
    key[0] = static_cast<char>(status);
    std::memcpy(key.data() + 1, capture, 10);
    auto [it, added] = counts_.try_emplace(std::move(key), Count{0, seen_});
    ++it->second.count;
    ++seen_;
    if (added && counts_.size() >= kKept) give(summary);
  }
  // The counts so far, named, to the summary.
  void give(Summary& summary) {
    if (counts_.empty()) return;
    std::vector<std::pair<std::int64_t, const std::pair<const std::string, Count>*>> order;
    for (const auto& c : counts_) order.emplace_back(c.second.first, &c);
    std::sort(order.begin(), order.end());
    std::string file;
    for (const auto& o : order) {
      file += '\0';  // at its delta time 0: the status, ten data bytes
      file += o.second->first[0];
      file += '\x0a';
      file.append(o.second->first, 1, 10);
    }
    const auto length = static_cast<std::uint32_t>(file.size());
    std::string midi("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk", 18);
    for (int i = 3; i >= 0; --i) midi += static_cast<char>(length >> (8 * i) & 0xFF);
    midi += file;
    MemorySource source(midi);
    StringSink listing;
    Options options;
    options.widths = sixteen_ ? Widths::i16 : Widths::i32;
    list(options, "", &source, listing);
    // Each message's line, in order, after the track's header.
    const std::string& t = listing.text;
    std::size_t at = t.find(" data length=");
    at = at == std::string::npos ? t.size() : t.find("\r\n", at) + 2;
    for (const auto& o : order) {
      const std::size_t lf = std::min(t.find("\r\n", at), t.size());
      summary.exclusive(summary.exclusive_name(reinterpret_cast<const unsigned char*>(t.data()) + at, lf - at),
                        o.second->second.count);
      at = std::min(lf + 2, t.size());
    }
    counts_.clear();
  }

 private:
  static constexpr std::size_t kKept = 8192;
  struct Count {
    std::int64_t count, first;
  };
  bool sixteen_;
  std::unordered_map<std::string, Count> counts_;
  std::int64_t seen_ = 0;
};

// What scan_midi gives, to the time lines and the figures as the lines of
// the listing give it.  What each event adds to its track's figures and to
// the time line's latest tick is added up over the track and given at its
// end (and before a tempo or signature, which the latest tick decides on).
struct SummaryScan {
  Song& song;
  Summary& summary;
  ExclusiveCounts& exclusives;
  std::int64_t format = 1;
  std::uint32_t division = 0;
  std::size_t index = 0;  // the current track's
  TrackFigures* figures = nullptr;  // the current track's
  // The current track's events not yet given, and the latest and last of
  // their ticks and their channels; the latest tick not yet given the time line.
  std::int64_t count = 0, latest = INT64_MIN, last = 0;
  std::uint32_t channel_bits = 0;
  std::int64_t timed = INT64_MIN;

  void header(int f, int track_count, std::uint32_t d) {
    format = f;
    division = d;
    summary.header(f, d, track_count);
  }
  // Gives the time line the latest tick of the events so far.
  void time() {
    if (timed != INT64_MIN) song.take_plain(index, static_cast<std::int32_t>(timed));
    timed = INT64_MIN;
  }
  // The end of the current track's events.
  void end() {
    if (figures == nullptr) return;
    time();
    summary.events(*figures, count, latest, index, last, channel_bits);
    count = 0;
    latest = INT64_MIN;
    channel_bits = 0;
  }
  void track(std::size_t i) {
    end();
    index = i;
    song.take(scanned::track_header(i), format, division);
    summary.track_header(static_cast<std::int64_t>(i));
    figures = &summary.current_track();
  }
  void event(std::int32_t tick) {
    ++count;
    latest = std::max<std::int64_t>(latest, tick);
    timed = std::max<std::int64_t>(timed, tick);
    last = tick;
  }
  [[gnu::always_inline]] void channels(const ChannelMessage* m, std::size_t n) {
    for (const ChannelMessage* const end = m + n; m != end; ++m) {
      const std::int32_t tick = m->tick;
      event(tick);
      const int c = m->status & 0x0F;
      channel_bits |= 1u << c;
      // (Tests in the order of how common each kind is: a jump by the kind
      // would mostly be mispredicted.)
      const int kind = m->status >> 4;
      if (kind <= 0x9)
        summary.note(*figures, tick, c, m->a, m->b, kind == 0x9 ? Summary::NoteWord::on : Summary::NoteWord::off);
      else if (kind == 0xB)
        summary.control(c, m->a, m->b);
      else if (kind == 0xC)
        summary.program(c, m->a);
      else if (kind != 0xA)  // (key pressure: a note's kind, and no note)
        summary.used(c);
    }
  }
  void exclusive(std::int32_t tick, int status, const unsigned char* capture) {
    event(tick);
    exclusives.add(status, capture, summary);
  }
  // A meta event: its first data bytes, and for a track name its text as
  // the listing shows it.
  void meta(std::int32_t tick, int type, std::uint32_t length, const unsigned char* data, const unsigned char* text,
            std::size_t text_size) {
    const EventLine e = scanned::meta(index, tick, type, length, data);
    if (scanned::times(type, length)) {
      time();
      song.take(e, format, division);
    }
    event(tick);
    Summary::Meta m;
    m.type = type;
    if (type == 3) {
      m.text = text;
      m.text_size = text_size;
      m.cut = length >= 1024;
    }
    m.port = e.port;
    m.numerator = e.numerator;
    m.power = e.power;
    m.key_sharps = e.key_sharps;
    m.key_minor = e.key_minor;
    summary.meta(*figures, tick, m);
  }
};

}  // namespace

bool SummaryGather::midi(Source& midi, std::string_view listed_name) {
  if (listed_name.find('\n') != std::string_view::npos) return false;
  ExclusiveCounts exclusives(sixteen_);
  SummaryScan scan{song_, summary_, exclusives};
  Handoff handoff;
  std::exception_ptr failure;
  std::thread reader([&] {
    bool plain = false;
    try {
      ScanRecorder recorder{handoff};
      plain = scan_midi(midi, sixteen_, recorder);
      recorder.hand();
    } catch (...) {
      failure = std::current_exception();
    }
    handoff.close(plain);
  });
  // (An exception here stops the scan, and waits for its end.)
  struct Joined {
    Handoff& handoff;
    std::thread& thread;
    ~Joined() {
      handoff.stop();
      if (thread.joinable()) thread.join();
    }
  } joined{handoff, reader};
  while (const ScanBlock* block = handoff.take()) {
    const unsigned char* const bytes = block->bytes.data();
    const auto number = [](const unsigned char* p) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    };
    for (const ScanRecord* r = block->records.data(), *const end = r + block->count; r != end; ++r) {
      if (r->status >= 0x80) {
        const ChannelMessage m{r->tick, r->status, r->a, static_cast<std::int16_t>(r->one != 0 ? -1 : r->b), false};
        scan.channels(&m, 1);
        continue;
      }
      const unsigned char* const p = bytes + r[1].tick;
      switch (r->status) {
        case ScanRecord::exclusive:
          scan.exclusive(r->tick, r->a, p);
          break;
        case ScanRecord::meta:
          scan.meta(r->tick, r->a, number(p), p + 8, p + 8, number(p + 4));
          break;
        case ScanRecord::track:
          scan.track(number(p));
          break;
        case ScanRecord::header:
          scan.header(static_cast<int>(number(p)), static_cast<int>(number(p + 4)), number(p + 8));
          break;
        default:
          break;
      }
      ++r;
    }
    handoff.done();
  }
  reader.join();
  if (failure) std::rethrow_exception(failure);
  if (!handoff.plain()) return false;
  scan.end();
  exclusives.give(summary_);
  return true;
}

void gather_midi(Source& midi, std::string_view listed_name, std::string_view name, bool sixteen,
                 SummaryGather& gather, SummaryTold& told) {
  Handing sink(gather);
  Options listing;
  listing.widths = sixteen ? Widths::i16 : Widths::i32;
  const Outcome outcome = list(listing, listed_name, &midi, sink);
  told.warnings = trovink::warnings(outcome, "trovink-utf8", name);
  told.warnings.erase(std::remove(told.warnings.begin(), told.warnings.end(), '\r'), told.warnings.end());
  if (outcome.exit_code != 0) told.error = kCut;
}

std::string summary_text(bool as_json, SummaryTold& told, SummaryGather& gather) {
  Figures& f = gather.figures();
  // The listing's own messages tell why.
  if (!f.messages.empty() && (told.error.empty() || told.error == kCut)) {
    told.error.clear();
    for (const std::string& m : f.messages) told.error += (told.error.empty() ? "" : "; ") + m;
  }
  return as_json ? json(told, f, gather.song()) : words(told, f, gather.song());
}

}  // namespace trovink::song
