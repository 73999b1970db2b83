#include "song/summary_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <array>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <memory>

#include "decode/run.h"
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

const char* key_signature(int sharps, int minor) {
  static constexpr const char* kMajor[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                             "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
  static constexpr const char* kMinor[15] = {"Ab", "Eb", "Bb", "F", "C",  "G",  "D",  "A",
                                             "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
  if (sharps < -7 || sharps > 7) return "?";
  return (minor != 0 ? kMinor : kMajor)[sharps + 7];
}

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
    o += std::string(i == 0 ? " " : ", ") + key_signature(c.a, c.b) + (c.b != 0 ? " minor" : " major") + " at " +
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
           json_string(std::string(key_signature(c.a, c.b)) + (c.b != 0 ? " minor" : " major")) + "}";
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

// The names that the listing gives exclusive messages, as the summary reads
// them.  The listing names a message by its status and the first ten bytes
// of the capture buffer after it alone (decode/sysex.h), the same in both
// widths: here its decoder names it so again, over a run of its own whose
// capture buffer holds those bytes and whose message has no data of its
// own.  The last names found are kept, by their bytes, in a table of fixed
// size.
class ExclusiveNames {
 public:
  std::string_view name(int status, const unsigned char* capture, Summary& summary) {
    Key key;
    key[0] = static_cast<unsigned char>(status);
    std::memcpy(key.data() + 1, capture, 10);
    std::size_t h = 0;
    for (const unsigned char b : key) h = h * 131 + b;
    Kept& kept = kept_[h % kept_.size()];
    if (kept.used && kept.key == key) return kept.name;
    if (!run_) run_ = std::make_unique<Decoding>();
    Decoding& d = *run_;
    d.text.text.clear();
    std::memcpy(d.run.capture_buffer.data(), capture, 10);
    if (status == 0xF0)
      i32::print_exclusive(0, d.run);
    else
      i32::print_escape(0, d.run);
    d.writer.flush();
    const std::string& t = d.text.text;
    kept.name = summary.exclusive_name(reinterpret_cast<const unsigned char*>(t.data()), t.size());
    kept.key = key;
    kept.used = true;
    return kept.name;
  }

 private:
  using Key = std::array<unsigned char, 11>;
  struct Kept {
    bool used = false;
    Key key{};
    std::string name;
  };
  // The decoder's run: no input, and its line into `text`.
  struct Decoding {
    MemorySource none{std::string_view()};
    Input input{none};
    StringSink text;
    Writer writer{text};
    i32::Run run{input, writer, 0};
  };
  std::vector<Kept> kept_ = std::vector<Kept>(1024);
  std::unique_ptr<Decoding> run_;
};

// What scan_midi gives, to the time lines and the figures as the lines of
// the listing give it.  What each event adds to its track's figures and to
// the time line's latest tick is added up over the track and given at its
// end (and before a tempo or signature, which the latest tick decides on).
struct SummaryScan {
  Song& song;
  Summary& summary;
  ExclusiveNames names;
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
    summary.exclusive(names.name(status, capture, summary));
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

namespace {

// The scan in a thread of its own, what it gives handed over in blocks of
// records (with the bytes that exclusive and meta events bring), so that the
// reading of the file and the figures each take a processor.
struct ScanRecord {
  enum Kind : std::uint8_t { header, track, channel, exclusive, meta };
  Kind kind;
  std::uint8_t status, a;  // a channel message's; an exclusive's status; a meta event's type
  std::int16_t b;
  std::int32_t tick;
  std::uint32_t length;  // a meta event's length; the header's division; a track's index
  std::uint32_t bytes;   // where its bytes begin; the header's format
  std::uint32_t size;    // how many of them are text (a track name's); the header's track count
};
struct ScanBlock {
  std::vector<ScanRecord> records = std::vector<ScanRecord>(4096);
  std::size_t count = 0;  // records filled
  std::vector<unsigned char> bytes;
};

class Handoff {
 public:
  static constexpr std::size_t kBytes = 1 << 18;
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
  ScanBlock* block = handoff.fill();

  // Room in the block for a record: false once the other side has stopped.
  bool room() {
    if (block != nullptr && block->count < block->records.size() && block->bytes.size() < Handoff::kBytes) [[likely]]
      return true;
    if (block != nullptr) handoff.filled();
    block = handoff.fill();
    return block != nullptr;
  }
  void add(const ScanRecord& r) {
    if (room()) block->records[block->count++] = r;
  }
  std::uint32_t bytes(const unsigned char* p, std::size_t n) {
    if (!room()) return 0;
    const auto at = static_cast<std::uint32_t>(block->bytes.size());
    block->bytes.insert(block->bytes.end(), p, p + n);
    return at;
  }
  void header(int format, int track_count, std::uint32_t division) {
    add({ScanRecord::header, 0, 0, 0, 0, division, static_cast<std::uint32_t>(format),
         static_cast<std::uint32_t>(track_count)});
  }
  void track(std::size_t index) { add({ScanRecord::track, 0, 0, 0, 0, static_cast<std::uint32_t>(index), 0, 0}); }
  void channels(const ChannelMessage* m, std::size_t n) {
    for (const ChannelMessage* const end = m + n; m != end; ++m)
      add({ScanRecord::channel, m->status, m->a, m->b, m->tick, 0, 0, 0});
  }
  void exclusive(std::int32_t tick, int status, const midi_scan::Capture& capture) {
    if (!room()) return;
    const std::uint32_t at = bytes(capture.data(), 10);
    add({ScanRecord::exclusive, static_cast<std::uint8_t>(status), 0, 0, tick, 0, at, 0});
  }
  void meta(std::int32_t tick, int type, std::uint32_t length, const midi_scan::Capture& capture) {
    // Its first four bytes; a track name's text as the listing shows it.
    const std::size_t text = type == 3 ? std::strlen(reinterpret_cast<const char*>(capture.data())) : 0;
    if (!room()) return;
    const std::uint32_t at = bytes(capture.data(), std::max<std::size_t>(4, text));
    add({ScanRecord::meta, 0, static_cast<std::uint8_t>(type), 0, tick, length, at, static_cast<std::uint32_t>(text)});
  }
};

}  // namespace

bool SummaryGather::midi(Source& midi, std::string_view listed_name) {
  if (listed_name.find('\n') != std::string_view::npos) return false;
  SummaryScan scan{song_, summary_, ExclusiveNames()};
  Handoff handoff;
  std::exception_ptr failure;
  std::thread reader([&] {
    bool plain = false;
    try {
      ScanRecorder recorder{handoff};
      plain = scan_midi(midi, sixteen_, recorder);
      if (recorder.block != nullptr) handoff.filled();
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
    for (const ScanRecord* r = block->records.data(), *const end = r + block->count; r != end; ++r) {
      switch (r->kind) {
        case ScanRecord::channel: {
          const ChannelMessage m{r->tick, r->status, r->a, r->b, false};
          scan.channels(&m, 1);
          break;
        }
        case ScanRecord::exclusive:
          scan.exclusive(r->tick, r->status, bytes + r->bytes);
          break;
        case ScanRecord::meta:
          scan.meta(r->tick, r->a, r->length, bytes + r->bytes, bytes + r->bytes, r->size);
          break;
        case ScanRecord::track:
          scan.track(r->length);
          break;
        case ScanRecord::header:
          scan.header(static_cast<int>(r->bytes), static_cast<int>(r->size), r->length);
          break;
      }
    }
    handoff.done();
  }
  reader.join();
  if (failure) std::rethrow_exception(failure);
  if (!handoff.plain()) return false;
  scan.end();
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
