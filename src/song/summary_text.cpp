#include "song/summary_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "song/summary_scan.h"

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

bool SummaryGather::midi(Source& midi, std::string_view listed_name) {
  return listed_name.find('\n') == std::string_view::npos && summary_scan(midi, sixteen_, song_, summary_);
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
