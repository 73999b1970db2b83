#include "song/summary.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "form/names.h"
#include "form/numbers.h"

namespace trovink::song {

namespace {

using Byte = unsigned char;

using form::hex_digit;

// "%2x" (a space for a leading zero) at p[at]; -1 when it is not one.
int hex2(const Byte* p, std::size_t n, std::size_t at) { return at + 2 > n ? -1 : form::hex2(p + at); }

// "%3d" at p[at]; -1 when it is not one.
int dec3(const Byte* p, std::size_t n, std::size_t at) {
  if (at + 3 > n) return -1;
  int v = 0;
  bool digits = false;
  for (std::size_t i = at; i < at + 3; ++i) {
    if (p[i] == ' ' && !digits) continue;
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
    digits = true;
  }
  return digits ? v : -1;
}

bool at(const Byte* p, std::size_t n, std::size_t i, const char* s) {
  const std::size_t k = std::strlen(s);
  return i + k <= n && std::memcmp(p + i, s, k) == 0;
}

std::string words(const Byte* p, std::size_t n, texts::Texts texts) {
  std::string out(texts::kMaxGrowth * n + 8, '\0');
  const char* e = texts::decode_words(p, n, texts, out.data());
  out.resize(static_cast<std::size_t>(e - out.data()));
  return out;
}

// The General MIDI name of a program: the row's first name, "GM " and 16
// places.
std::string program_name(int program) {
  if (program < 0 || program > 127) return {};
  std::string row(form::name_table[static_cast<std::size_t>(program)], form::name_sizes[static_cast<std::size_t>(program)]);
  if (row.rfind("GM ", 0) != 0) return {};
  row = row.substr(3, 16);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

}  // namespace

std::string key_name(int key) {
  static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (key < 0 || key > 127) return {};
  return kNames[key % 12] + std::to_string(key / 12 - 1);
}

std::string key_signature_name(int sharps, int minor) {
  static constexpr const char* kMajor[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                             "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
  static constexpr const char* kMinor[15] = {"Ab", "Eb", "Bb", "F", "C",  "G",  "D",  "A",
                                             "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
  const char* name = sharps < -7 || sharps > 7 ? "?" : (minor != 0 ? kMinor : kMajor)[sharps + 7];
  return std::string(name) + (minor != 0 ? " minor" : " major");
}

ChannelFigures& Summary::new_channel(int c) {
  channel_index_[slot(c)] = static_cast<std::int32_t>(f_.channels.size());
  ChannelFigures ch;
  ch.port = port_;
  ch.channel = c;
  f_.channels.push_back(ch);
  seen_.emplace_back();
  return f_.channels.back();
}

std::string Summary::decoded_text(const Byte* t, std::size_t k, bool cut) const {
  const texts::Reading reading = texts::read_text(t, k, cut, texts::Encoding::ascii, texts_);
  std::string out(texts::kMaxGrowth * k + 8, '\0');
  const char* e = texts::decode_text(t, k, reading, cut, out.data());
  out.resize(static_cast<std::size_t>(e - out.data()));
  return out;
}

void Summary::end_track() {
  if (!in_track_) return;
  for (const Note& note : pairs_.end_track()) {
    ChannelFigures& ch = channel(note.channel);
    ch.longest = std::max(ch.longest, note.length());
  }
  in_track_ = false;
}

void Summary::header(std::int64_t format, std::uint32_t division, std::int64_t track_count) {
  f_.header = true;
  f_.format = format;
  f_.division = division;
  f_.track_count = track_count;
}

void Summary::track_header(std::int64_t number) {
  end_track();
  TrackFigures t;
  t.number = number;
  f_.tracks.push_back(t);
  in_track_ = true;
  named_ = false;
  port_ = -1;
  std::memcpy(note_word_, "nt_on", 5);
  pairs_.begin_track();
}

void Summary::control(int c, int controller, int value) {
  channel(c);  // a channel used
  auto& bank = banks_[slot(c)];
  if (controller == 0) bank.first = value;
  if (controller == 32) bank.second = value;
}

void Summary::program(int c, int program) {
  const auto& bank = banks_[slot(c)];
  ChannelFigures& ch = channel(c);
  // The programs of the channel under this bank, known from the last
  // program change under it (where the bank changed, made again).
  Seen& seen = seen_[static_cast<std::size_t>(channel_index_[slot(c)])];
  if (seen.msb != bank.first || seen.lsb != bank.second) {
    seen = Seen{bank.first, bank.second, {}};
    for (const ProgramUse& u : ch.programs)
      if (u.bank_msb == bank.first && u.bank_lsb == bank.second && u.program >= 0 && u.program < 256)
        seen.programs[static_cast<std::size_t>(u.program) / 64] |= std::uint64_t{1} << (u.program % 64);
  }
  if (program < 0 || program > 255) {
    const auto same = [&](const ProgramUse& u) {
      return u.program == program && u.bank_msb == bank.first && u.bank_lsb == bank.second;
    };
    if (std::none_of(ch.programs.begin(), ch.programs.end(), same))
      ch.programs.push_back(ProgramUse{program, bank.first, bank.second, program_name(program)});
    return;
  }
  std::uint64_t& word = seen.programs[static_cast<std::size_t>(program) / 64];
  const std::uint64_t bit = std::uint64_t{1} << (program % 64);
  if ((word & bit) != 0) return;
  word |= bit;
  ch.programs.push_back(ProgramUse{program, bank.first, bank.second, program_name(program)});
}

std::string_view Summary::exclusive_name(const Byte* p, std::size_t n) {
  const Byte* semi = static_cast<const Byte*>(std::memchr(p, ';', n));
  std::size_t from = semi == nullptr ? n : static_cast<std::size_t>(semi - p) + 1, to = n;
  while (to > from && p[to - 1] == ' ') --to;
  // The name decoded into a buffer kept from one message to the next: a
  // new name alone takes memory.
  const std::size_t k = from < to ? to - from : 0;
  if (k == 0) return "unnamed";
  if (scratch_.size() < texts::kMaxGrowth * k + 8) scratch_.resize(texts::kMaxGrowth * k + 8);
  const char* e = texts::decode_words(p + from, k, texts_, scratch_.data());
  return std::string_view(scratch_.data(), static_cast<std::size_t>(e - scratch_.data()));
}

void Summary::exclusive(std::string_view name, std::int64_t count) {
  auto it = std::find_if(f_.exclusive.begin(), f_.exclusive.end(), [&](const auto& x) { return x.first == name; });
  if (it == f_.exclusive.end())
    f_.exclusive.emplace_back(std::string(name), count);
  else
    it->second += count;
}

void Summary::meta(TrackFigures& track, std::int32_t tick, const Meta& m) {
  if (m.type == 3 && !named_) {
    track.name = m.text == nullptr ? std::string() : decoded_text(m.text, m.text_size, m.cut);
    named_ = true;
  }
  if (m.port >= 0) port_ = m.port;
  if (m.numerator >= 0) f_.time_signatures.push_back(Change{tick, m.numerator, m.power});
  if (m.key_sharps != -128) f_.key_signatures.push_back(Change{tick, m.key_sharps, m.key_minor});
}

void Summary::take(const Byte* p, std::size_t n, const EventLine& e, const EventReader& reader) {
  if (e.role == Role::message)
    f_.messages.push_back(words(p, n, texts_));
  else if (e.line.message != listing::kNone && e.line.message < n)
    f_.messages.push_back(words(p + e.line.message, n - e.line.message, texts_));
  switch (e.role) {
    case Role::header:
      if (e.line.kind == listing::LineKind::division || e.line.kind == listing::LineKind::format ||
          e.line.kind == listing::LineKind::track_count)
        header(reader.format(), reader.division(), reader.track_count());
      return;
    case Role::track_header:
      track_header(e.track);
      return;
    case Role::event:
      break;
    default:
      return;
  }
  TrackFigures& track = event(e.tick, e.track_index, e.channel, e.kind);
  switch (e.kind) {
    case Kind::note: {
      // " k=x3c v=x64" after the word; the word of a running status is
      // the one in force.
      if (n < 32 || !at(p, n, 21, "k=x") || !at(p, n, 26, " v=x")) break;
      const Byte* word = p + 15;
      if (std::memcmp(word, "-----", 5) != 0) std::memcpy(note_word_, word, 5);
      const int key = hex2(p, n, 24), velocity = hex2(p, n, 30);
      if (key < 0 || velocity < 0) break;
      note(track, e.tick, e.channel, key, velocity,
           std::memcmp(note_word_, "after", 5) == 0   ? NoteWord::after
           : std::memcmp(note_word_, "nt_on", 5) == 0 ? NoteWord::on
                                                      : NoteWord::off);
      break;
    }
    case Kind::control: {
      // " p=  0 v=  0": bank select MSB (0) and LSB (32).
      const int controller = at(p, n, 21, "p=") ? dec3(p, n, 23) : -1;
      const int value = at(p, n, 26, " v=") ? dec3(p, n, 29) : -1;
      if (value >= 0) control(e.channel, controller, value);
      break;
    }
    case Kind::program: {
      const int number = at(p, n, 21, "p=") ? dec3(p, n, 23) : -1;
      if (number >= 0) program(e.channel, number);
      break;
    }
    case Kind::pressure:
    case Kind::bend:
      used(e.channel);
      break;
    case Kind::exclusive:
      exclusive(exclusive_name(p, n));
      break;
    case Kind::meta: {
      Meta m;
      m.type = e.meta_type;
      const listing::Line& line = e.line;
      if (line.text == listing::TextKind::meta && line.text_end <= n && line.text_begin <= line.text_end) {
        m.text = p + line.text_begin;
        m.text_size = line.text_end - line.text_begin;
        m.cut = line.text_cut;
      }
      m.port = e.port;
      m.numerator = e.numerator;
      m.power = e.power;
      m.key_sharps = e.key_sharps;
      m.key_minor = e.key_minor;
      meta(track, e.tick, m);
      break;
    }
    default:
      break;
  }
}

Figures& Summary::finish() {
  end_track();
  const auto by_tick = [](const Change& a, const Change& b) { return a.tick < b.tick; };
  std::stable_sort(f_.time_signatures.begin(), f_.time_signatures.end(), by_tick);
  std::stable_sort(f_.key_signatures.begin(), f_.key_signatures.end(), by_tick);
  std::stable_sort(f_.channels.begin(), f_.channels.end(), [](const ChannelFigures& a, const ChannelFigures& b) {
    return a.port != b.port ? a.port < b.port : a.channel < b.channel;
  });
  return f_;
}

}  // namespace trovink::song
