// --like's way that holds the listings whole: the edited listing, the
// original's listing and both rebuilds in memory.  For the files and
// listings that the lean way (like.cpp) does not take, and for the tests
// that hold the two ways to the same output.
#include "rebuild/like.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "form/words.h"
#include "listing/encode.h"
#include "listing/listing_lines.h"
#include "listing/texts.h"
#include "rebuild/like_utf8.h"
#include "rebuild/round_trip.h"
#include "trovink.h"

namespace trovink::rebuild {

namespace {

// The lines of a listing: where each begins, and its hash without its
// trailing whitespace and line end (so that an editor's trimming and line
// ends count as no change).
struct Lines {
  std::vector<std::size_t> begin;  // line k + 1 begins at begin[k]; one more at the end
  std::vector<std::uint64_t> hash;
  std::size_t count() const { return hash.size(); }
};

Lines lines_of(std::string_view s) {
  Lines l;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t lf = s.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? s.size() : lf;
    std::size_t e = end;
    while (e > at && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = at; i < e; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    l.begin.push_back(at);
    l.hash.push_back(h);
    at = lf == std::string_view::npos ? s.size() : lf + 1;
  }
  l.begin.push_back(s.size());
  return l;
}

// The matched lines of a and b (0-based), a longest common subsequence by
// Myers' algorithm after the common ends are taken off; false when more than
// `most` lines differ.
bool match_lines(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b, std::vector<int>& a_to_b,
                 std::size_t most) {
  const std::size_t n = a.size(), m = b.size();
  a_to_b.assign(n, -1);
  std::size_t head = 0;
  while (head < n && head < m && a[head] == b[head]) {
    a_to_b[head] = static_cast<int>(head);
    ++head;
  }
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && a[n - 1 - tail] == b[m - 1 - tail]) {
    a_to_b[n - 1 - tail] = static_cast<int>(m - 1 - tail);
    ++tail;
  }
  const long an = static_cast<long>(n - head - tail), bm = static_cast<long>(m - head - tail);
  if (an == 0 || bm == 0) return true;
  const long max = std::min<long>(an + bm, static_cast<long>(most));
  const long offset = max + 1;
  std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x;
      // Deletions (lines of a not in b) first: the earliest line of a that
      // matches is the one taken.
      if (k == -d || (k != d && v[static_cast<std::size_t>(offset + k - 1)] < v[static_cast<std::size_t>(offset + k + 1)]))
        x = v[static_cast<std::size_t>(offset + k + 1)];
      else
        x = v[static_cast<std::size_t>(offset + k - 1)] + 1;
      long y = x - k;
      while (x < an && y < bm && a[head + static_cast<std::size_t>(x)] == b[head + static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      v[static_cast<std::size_t>(offset + k)] = x;
      if (x >= an && y >= bm) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;
  // Back through the trace: the diagonals are the matches.
  long x = an, y = bm;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& prev = trace[static_cast<std::size_t>(d)];  // v before step d, over -d..d
    auto at = [&](long k) { return prev[static_cast<std::size_t>(k + d)]; };
    const long k = x - y;
    long prev_k;
    if (k == -d || (k != d && at(k - 1) < at(k + 1)))
      prev_k = k + 1;
    else
      prev_k = k - 1;
    const long prev_x = at(prev_k);
    const long prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      --x;
      --y;
      a_to_b[head + static_cast<std::size_t>(x)] = static_cast<int>(head + static_cast<std::size_t>(y));
    }
    x = prev_x;
    y = prev_y;
  }
  while (x > 0 && y > 0) {
    --x;
    --y;
    a_to_b[head + static_cast<std::size_t>(x)] = static_cast<int>(head + static_cast<std::size_t>(y));
  }
  return true;
}

// Where the bytes of the original's rebuild stand in the original: the
// rebuild of an unedited listing differs from the file only where the
// listing hides bytes, by bytes of the same count (filler) but for the
// redundant leading bytes (80) of a variable-length number, which it leaves
// out, and the bytes after a chunk that is not MIDI, which it never writes.
class Alignment {
 public:
  Alignment(std::string_view rebuilt, std::string_view original) : rebuilt_(rebuilt.size()), original_(original.size()) {
    std::size_t i = 0, j = 0;
    while (i < rebuilt.size() && j < original.size()) {
      if (rebuilt[i] == original[j]) {
        ++i;
        ++j;
        continue;
      }
      // A leading 80 of the original's that the rebuild left out: the
      // bytes after it agree again.
      if (static_cast<unsigned char>(original[j]) == 0x80 && original.size() - j > rebuilt.size() - i) {
        const std::size_t look = std::min<std::size_t>(8, rebuilt.size() - i);
        if (original.compare(j + 1, look, rebuilt.substr(i, look)) == 0) {
          ++j;
          breaks_.push_back({i, static_cast<std::int64_t>(j) - static_cast<std::int64_t>(i)});
          continue;
        }
      }
      ++i;  // a byte filled in for a hidden one
      ++j;
    }
  }
  // The original's offset of the rebuild's `r`; the end maps to the end.
  std::uint64_t at(std::uint64_t r) const {
    if (r >= rebuilt_) return original_;
    std::int64_t shift = 0;
    for (auto it = breaks_.rbegin(); it != breaks_.rend(); ++it)
      if (it->at <= r) {
        shift = it->shift;
        break;
      }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(r) + shift);
  }

 private:
  struct Break {
    std::uint64_t at;
    std::int64_t shift;
  };
  std::uint64_t rebuilt_, original_;
  std::vector<Break> breaks_;
};

// The messages of the rebuild of the edited listing, but for the notes on
// lines that the edit left as they were (their bytes come from the
// original).
class EditedOnly final : public Sink {
 public:
  EditedOnly(Sink& to, std::string_view name, const std::vector<bool>& changed)
      : to_(to), prefix_("trovink-midi: " + std::string(name) + ":"), changed_(changed) {}
  bool write(const char* p, std::size_t n) override {
    const std::string_view m(p, n);
    if (m.starts_with(prefix_) && m.find(": note: ") != std::string_view::npos) {
      std::size_t i = prefix_.size();
      std::uint64_t line = 0;
      while (i < m.size() && m[i] >= '0' && m[i] <= '9') line = line * 10 + static_cast<std::uint64_t>(m[i++] - '0');
      if (line != 0 && (line >= changed_.size() || !changed_[line])) return true;
    }
    return to_.write(p, n);
  }

 private:
  Sink& to_;
  std::string prefix_;
  const std::vector<bool>& changed_;
};

// A message of --like's own (messages.h), with no place in the listing.
void say(Sink& s, const Options& options, std::string_view name, Kind kind, Phrase text, std::uint64_t line = 0,
         std::uint64_t column = 0) {
  Message m{std::string(name), line, column, kind, std::move(text)};
  const std::string shown = render(m, Language::english);
  s.write(shown.data(), shown.size());
  if (options.messages != nullptr) options.messages->push_back(std::move(m));
}

std::string_view after_first_line(std::string_view s) {
  const std::size_t i = s.find('\n');
  return i == std::string_view::npos ? std::string_view() : s.substr(i + 1);
}


std::uint32_t be32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}
void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}
void add_le32(std::string& s, std::size_t at, std::int64_t delta) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  v = static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + delta);
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

struct Mapped {
  Outcome outcome;
  std::string file;
  LineVectors map;
};

// The changed lines, and those of them that replaced a text shown up to its
// NUL, as vectors by line number.
class ChangedVector final : public EditedLines {
 public:
  ChangedVector(const std::vector<bool>& changed, const std::vector<bool>& keeps) : changed_(changed), keeps_(keeps) {}
  bool changed(std::uint64_t line) override { return line < changed_.size() && changed_[line]; }
  bool keeps_length(std::uint64_t line) override { return line < keeps_.size() && keeps_[line]; }

 private:
  const std::vector<bool>& changed_;
  const std::vector<bool>& keeps_;
};

Mapped rebuild_text(const Options& base, std::string_view name, std::string_view listing, const std::vector<bool>* changed,
                     Sink& diagnostics, const std::vector<bool>* keeps = nullptr) {
  Mapped r;
  Options o = base;
  o.check = false;
  o.line_map = &r.map;
  const std::vector<bool> none;
  ChangedVector edited(changed != nullptr ? *changed : none, keeps != nullptr ? *keeps : none);
  o.edited = changed != nullptr ? &edited : nullptr;
  MemorySource source(listing);
  StringSink out;
  r.outcome = rebuild(o, name, source, out, diagnostics);
  r.file = std::move(out.text);
  return r;
}

// The bytes of line k (0-based) of a rebuild, the length fields it holds
// left out: [begin, end) and the fields' offsets.
std::string_view line_bytes(const Mapped& r, std::size_t k) {
  const std::uint64_t b = k < r.map.start.size() ? r.map.start[k] : r.file.size();
  const std::uint64_t e = k + 1 < r.map.start.size() ? r.map.start[k + 1] : r.file.size();
  return std::string_view(r.file).substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b));
}
bool same_but_lengths(const Mapped& a, std::size_t ka, const Mapped& b, std::size_t kb) {
  const std::string_view x = line_bytes(a, ka), y = line_bytes(b, kb);
  if (x.size() != y.size()) return false;
  const std::uint64_t xa = a.map.start[ka], yb = b.map.start[kb];
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    // A track's length field, patched in at its end: the edit's own.
    const std::uint64_t at = xa + i, bt = yb + i;
    auto in_field = [](const std::vector<std::uint64_t>& fields, std::uint64_t o) {
      for (const std::uint64_t f : fields)
        if (o >= f && o < f + 4) return true;
      return false;
    };
    if (!in_field(a.map.lengths, at) || !in_field(b.map.lengths, bt)) return false;
  }
  return true;
}

// A meta text event at the start of `bytes` (its delta time, FF, its type
// and length): where its data begins and its length; false for any other.
bool text_event(std::string_view bytes, std::size_t& data, std::uint32_t& length) {
  std::size_t i = 0;
  auto vlq = [&](std::uint32_t& v) {
    v = 0;
    for (int n = 0; n < 4 && i < bytes.size(); ++n) {
      const unsigned char b = static_cast<unsigned char>(bytes[i++]);
      v = v << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  };
  std::uint32_t delta;
  if (!vlq(delta) || i + 2 > bytes.size() || static_cast<unsigned char>(bytes[i]) != 0xFF) return false;
  const int type = static_cast<unsigned char>(bytes[i + 1]);
  bool text = false;
  for (const form::MetaLabel& l : form::kMetaLabels) text = text || (l.type == type && l.text);
  i += 2;
  if (!text || !vlq(length) || length > bytes.size() - i) return false;
  data = i;
  return true;
}

using like::text_begin;

std::string_view line_of(std::string_view s, const Lines& l, std::size_t k, bool with_end) {
  std::size_t e = l.begin[k + 1];
  if (!with_end) {
    if (e > l.begin[k] && s[e - 1] == '\n') --e;
    if (e > l.begin[k] && s[e - 1] == '\r') --e;
  }
  return s.substr(l.begin[k], e - l.begin[k]);
}

// trovink16's listing of the original differs from trovink's where its
// 16-bit integers show (an SMPTE division, an exclusive length of 32768 or
// more, the end of input as ffff, track numbers past 32767).  A listing
// whose lines are more often those of trovink16's listing that trovink's
// does not hold than the other way round is trovink16's: its lines that
// match trovink16's listing of the original are read as trovink's listing
// has them (line for line, where the two have as many lines), each with its
// own trailing whitespace and line end; the others as they are.
std::string from_sixteen(std::string_view first, std::string_view first16, std::string edited) {
  const Lines a = lines_of(first), a16 = lines_of(first16), b = lines_of(edited);
  if (a.count() != a16.count() || b.count() < 2) return edited;
  auto others = [](const Lines& x, const Lines& y) {  // the hashes of x's lines that y does not hold
    std::vector<std::uint64_t> in_y(y.hash.begin() + 1, y.hash.end()), out;
    std::sort(in_y.begin(), in_y.end());
    for (std::size_t k = 1; k < x.count(); ++k)
      if (!std::binary_search(in_y.begin(), in_y.end(), x.hash[k])) out.push_back(x.hash[k]);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::uint64_t> only16 = others(a16, a), only32 = others(a, a16);
  std::size_t in16 = 0, in32 = 0;
  for (std::size_t k = 1; k < b.count(); ++k) {
    in16 += std::binary_search(only16.begin(), only16.end(), b.hash[k]);
    in32 += std::binary_search(only32.begin(), only32.end(), b.hash[k]);
  }
  if (in16 <= in32) return edited;
  std::vector<int> a_to_b;
  match_lines(std::span(a16.hash).subspan(1), std::span(b.hash).subspan(1), a_to_b, 1u << 30);
  std::vector<int> b_to_a(b.count() - 1, -1);
  for (std::size_t i = 0; i < a_to_b.size(); ++i)
    if (a_to_b[i] >= 0) b_to_a[static_cast<std::size_t>(a_to_b[i])] = static_cast<int>(i);
  std::string out(line_of(edited, b, 0, true));
  for (std::size_t k = 1; k < b.count(); ++k) {
    const std::string_view line = line_of(edited, b, k, true);
    if (b_to_a[k - 1] < 0) {
      out.append(line);
      continue;
    }
    // The text as trovink lists it, and the line's own tail.
    std::size_t text = line.size();
    while (text > 0 && (line[text - 1] == '\n' || line[text - 1] == '\r' || line[text - 1] == ' ' || line[text - 1] == '\t'))
      --text;
    const std::string_view own = line_of(first, a, static_cast<std::size_t>(b_to_a[k - 1]) + 1, false);
    std::size_t own_text = own.size();
    while (own_text > 0 && (own[own_text - 1] == ' ' || own[own_text - 1] == '\t' || own[own_text - 1] == '\r')) --own_text;
    out.append(own.substr(0, own_text));
    out.append(line.substr(text));
  }
  return out;
}

// The edited UTF-8 listing as the original's listing would hold it: each
// matched line the original listing's own, each other one encoded, its
// program's words as Shift_JIS, its text as the text it replaced was read
// (a text of its own, Shift_JIS unless the original's texts read so).  An
// error (a character its encoding can't hold, a U+FFFD) in `error`.
std::string from_utf8(std::string_view first, const Lines& a, std::string_view edited, const Lines& b,
                      std::span<const std::uint64_t> ha, std::span<const std::uint64_t> hb, std::string_view name,
                      std::optional<Message>& error) {
  std::vector<int> a_to_b;
  match_lines(ha, hb, a_to_b, 1u << 30);
  std::vector<int> b_to_a(hb.size(), -1);
  for (std::size_t i = 0; i < a_to_b.size(); ++i)
    if (a_to_b[i] >= 0) b_to_a[static_cast<std::size_t>(a_to_b[i])] = static_cast<int>(i);
  // The encoding of the original's texts where a line does not tell.
  texts::Encoding fallback = texts::Encoding::shift_jis;
  for (std::size_t i = 1; i < a.count(); ++i) {
    const std::string_view line = line_of(first, a, i, false);
    const std::size_t t = text_begin(line);
    if (t == std::string_view::npos) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(line.data() + t);
    const texts::Reading r = texts::read_text(p, line.size() - t, false, texts::Encoding::ascii, texts::Texts::automatic);
    if (r.encoding != texts::Encoding::ascii) {
      fallback = r.encoding;
      break;
    }
  }
  const texts::Encoder encoder;
  std::string out(line_of(first, a, 0, true));  // the file name: the original's
  std::vector<std::size_t> deleted;
  std::size_t next_deleted = 0;
  texts::Encoding text_encoding = fallback;
  bool in_text = false;
  std::size_t i = 0, k = 0;
  while (i < ha.size() || k < hb.size()) {
    if (i < ha.size() && a_to_b[i] < 0) {
      deleted.push_back(i + 1);
      ++i;
      continue;
    }
    if (k < hb.size() && b_to_a[k] < 0) {
      const std::string_view line = line_of(edited, b, k + 1, false);
      // The text it replaced, if any, tells the encoding.
      if (next_deleted < deleted.size()) {
        const std::string_view old = line_of(first, a, deleted[next_deleted++], false);
        const std::size_t t = text_begin(old);
        if (t != std::string_view::npos) {
          const auto* p = reinterpret_cast<const unsigned char*>(old.data() + t);
          const texts::Reading r =
              texts::read_text(p, old.size() - t, false, texts::Encoding::ascii, texts::Texts::automatic);
          text_encoding = r.encoding == texts::Encoding::ascii ? fallback : r.encoding;
        }
      }
      std::size_t t = text_begin(line);
      const bool event = listing::is_event_start(reinterpret_cast<const unsigned char*>(line.data()), line.size()) ||
                         line.starts_with("---------- ") || line.starts_with("track ");
      if (t == std::string_view::npos) t = in_text && !event ? 0 : line.size();
      in_text = t < line.size() || (in_text && !event);
      std::uint32_t bad = 0;
      std::size_t at = 0;
      const bool words = encoder.encode(line.substr(0, t), texts::Encoding::shift_jis, out, bad, at);
      if (!words || !encoder.encode(line.substr(t), text_encoding, out, bad, at)) {
        if (words) at += t;
        char cp[16];
        std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(bad));
        error = Message{std::string(name), k + 2, at + 1, Kind::error,
                        bad == 0xFFFD       ? Phrase(Text::lost_byte)
                        : bad == 0xFFFFFFFF ? Phrase(Text::not_utf8)
                                            : Phrase(Text::cannot_encode,
                                                     {Slot::verbatim(cp),
                                                      Slot::verbatim(std::string(texts::name_of(
                                                          words ? text_encoding : texts::Encoding::shift_jis)))})};
        return {};
      }
      out += "\r\n";
      ++k;
      continue;
    }
    deleted.clear();
    next_deleted = 0;
    const std::string_view line = line_of(first, a, i + 1, true);
    out.append(line);
    in_text = false;
    ++i;
    ++k;
  }
  return out;
}

}  // namespace

std::string list(std::string_view midi, bool total_time, bool sixteen) {
  trovink::Options options;
  options.time_mode = total_time ? TimeMode::total : TimeMode::delta;
  MemorySource source(midi);
  StringSink out;
  if (sixteen)
    i16::list(options, "song.mid", &source, out);
  else
    i32::list(options, "song.mid", &source, out);
  return std::move(out.text);
}

Outcome rebuild_like_whole(const Options& options, std::string_view name, std::string edited, std::string_view original,
                           Sink& out, Sink& diagnostics) {
  auto without = [&](Text why) {
    say(diagnostics, options, name, Kind::note, Phrase(Text::without_like, {why}));
    MemorySource source(edited);
    return rebuild(options, name, source, out, diagnostics);
  };

  if (edited.starts_with("\xEF\xBB\xBF")) edited.erase(0, 3);  // a byte order mark, as Notepad writes it
  const bool total_time = edited.find("\nmode    =total time") != std::string::npos &&
                          edited.find("\nmode    =total time") < edited.find("\n----------");
  const std::string first = list(original, total_time);
  if (after_first_line(edited) == after_first_line(first)) {
    // No edit: the original itself.
    Outcome o;
    o.size = original.size();
    if (!options.check && !out.write(original.data(), original.size())) o.exit_code = 1;
    return o;
  }
  // A listing of trovink16 (made, looked at and let go).
  {
    const std::string first16 = list(original, total_time, true);
    if (after_first_line(first16) != after_first_line(first)) {
      if (after_first_line(edited) == after_first_line(first16)) {
        Outcome o;
        o.size = original.size();
        if (!options.check && !out.write(original.data(), original.size())) o.exit_code = 1;
        return o;
      }
      edited = from_sixteen(first, first16, std::move(edited));
    }
  }
  const Lines a = lines_of(first);
  Lines b = lines_of(edited);
  auto high = [](std::string_view s, const Lines& l, std::size_t k) {
    for (std::size_t i = l.begin[k]; i < l.begin[k + 1]; ++i)
      if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
    return false;
  };
  bool any_high = false;
  for (std::size_t k = 1; k < b.count() && !any_high; ++k) any_high = high(edited, b, k);
  for (std::size_t k = 1; k < a.count() && !any_high; ++k) any_high = high(first, a, k);
  if (any_high && a.count() >= 2 && b.count() >= 2) {
    // A listing that trovink-utf8 showed (or an editor saved as UTF-8):
    // its lines match those lines of the original's listing as
    // trovink-utf8 shows it that differ from the listing's own better than
    // those of the listing itself (a line of a text that shows no byte of
    // 80 and above counts too: a text's byte order mark is not shown).
    // Its matched lines are then the original listing's, and its other
    // lines are written back in the encodings their texts were read in.
    const std::string shown = texts::Decoder::decode(first);
    const Lines au = lines_of(shown);
    if (au.count() == a.count() && first != shown) {
      std::vector<std::uint64_t> sorted_a, sorted_u;
      for (std::size_t k = 1; k < a.count(); ++k)
        if (a.hash[k] != au.hash[k]) {
          sorted_a.push_back(a.hash[k]);
          sorted_u.push_back(au.hash[k]);
        }
      std::sort(sorted_a.begin(), sorted_a.end());
      std::sort(sorted_u.begin(), sorted_u.end());
      std::size_t in_a = 0, in_u = 0;
      for (std::size_t k = 1; k < b.count(); ++k) {
        in_a += std::binary_search(sorted_a.begin(), sorted_a.end(), b.hash[k]);
        in_u += std::binary_search(sorted_u.begin(), sorted_u.end(), b.hash[k]);
      }
      if (in_u > in_a) {
        std::optional<Message> error;
        std::string back = from_utf8(first, a, edited, b, std::span(au.hash).subspan(1), std::span(b.hash).subspan(1),
                                     name, error);
        if (error) {
          say(diagnostics, options, name, Kind::error, std::move(error->text), error->line, error->column);
          Outcome o;
          o.exit_code = 1;
          return o;
        }
        edited = std::move(back);
        b = lines_of(edited);
      }
    }
  }
  if (a.count() < 2 || b.count() < 2) return without(Text::original_one_line);
  // The header lines, up to the line ---------- that ends them, are the
  // original's or the listing is another file's.
  std::size_t header_lines = 1;
  while (header_lines < a.count() && std::string_view(first).substr(a.begin[header_lines], 10) != "----------") ++header_lines;
  for (std::size_t k = 1; k <= header_lines && k < a.count(); ++k)
    if (k >= b.count() || a.hash[k] != b.hash[k]) return without(Text::header_not_original);

  // Lines matched from the second on (the first names the file).
  const std::span<const std::uint64_t> ha = std::span(a.hash).subspan(1), hb = std::span(b.hash).subspan(1);
  std::vector<int> a_to_b;
  if (!match_lines(ha, hb, a_to_b, 4000)) return without(Text::more_than_4000_lines);
  std::size_t matched = 0;
  std::vector<int> b_to_a(hb.size(), -1);
  for (std::size_t i = 0; i < a_to_b.size(); ++i)
    if (a_to_b[i] >= 0) {
      ++matched;
      b_to_a[static_cast<std::size_t>(a_to_b[i])] = static_cast<int>(i);
    }
  if (matched * 2 < ha.size()) return without(Text::fewer_than_half);
  if (matched == ha.size() && matched == hb.size()) {
    // No edit: the original itself.
    Outcome o;
    o.size = original.size();
    if (!options.check && !out.write(original.data(), original.size())) o.exit_code = 1;
    return o;
  }

  // Both rebuilt, each line's bytes known.  Lines are numbered from 1, and
  // the listing's line k + 2 is hb[k].
  std::vector<bool> changed(b.count() + 2, false);
  for (std::size_t k = 0; k < hb.size(); ++k) changed[k + 2] = b_to_a[k] < 0;
  StringSink quiet;
  const Mapped r0 = rebuild_text(Options{}, name, first, nullptr, quiet);
  const bool r0_whole = r0.outcome.exit_code == 0 && r0.map.start.size() >= a.count();
  const Alignment align(r0.file, original);
  // The original's bytes of line i + 2 (hb's and ha's numbering).
  auto original_line = [&](std::size_t i) {
    const std::uint64_t o0 = align.at(r0.map.start[i + 1]);
    const std::uint64_t o1 = i + 2 < r0.map.start.size() ? align.at(r0.map.start[i + 2]) : original.size();
    return original.substr(static_cast<std::size_t>(o0), static_cast<std::size_t>(o1 - o0));
  };
  // Each changed line against the line of the original it took the place
  // of (in each stretch of changes, the lines taken out and put in, in
  // turn): where that was a text shown up to its NUL, its event keeps its
  // length and the bytes after the NUL (the NUL's place in `nul`).
  std::vector<int> replaced(hb.size(), -1);
  std::vector<bool> keeps(b.count() + 2, false);
  std::vector<std::size_t> nul(hb.size(), 0);
  if (r0_whole) {
    std::vector<std::size_t> out;
    std::size_t next = 0, i = 0, k = 0;
    while (i < ha.size() || k < hb.size()) {
      if (i < ha.size() && a_to_b[i] < 0) {
        out.push_back(i++);
      } else if (k < hb.size() && b_to_a[k] < 0) {
        if (next < out.size()) replaced[k] = static_cast<int>(out[next++]);
        ++k;
      } else {
        out.clear();
        next = 0;
        ++i;
        ++k;
      }
    }
    for (std::size_t j = 0; j < hb.size(); ++j) {
      if (replaced[j] < 0) continue;
      const std::string_view bytes = original_line(static_cast<std::size_t>(replaced[j]));
      std::size_t data;
      std::uint32_t length;
      if (!text_event(bytes, data, length)) continue;
      const std::size_t p = bytes.substr(data, std::min<std::size_t>(length, form::kMetaShown)).find('\0');
      if (p == std::string_view::npos) continue;
      keeps[j + 2] = true;
      nul[j] = p;
    }
  }
  EditedOnly filtered(diagnostics, name, changed);
  const std::size_t messages_before = options.messages != nullptr ? options.messages->size() : 0;
  Mapped r1 = rebuild_text(options, name, edited, &changed, filtered, &keeps);
  if (options.messages != nullptr) {
    // The same notes left out of the messages as they are given.
    std::vector<Message>& m = *options.messages;
    m.erase(std::remove_if(m.begin() + static_cast<std::ptrdiff_t>(messages_before), m.end(),
                           [&](const Message& x) {
                             return x.kind == Kind::note && x.line != 0 && (x.line >= changed.size() || !changed[x.line]);
                           }),
            m.end());
  }
  if (r1.outcome.exit_code != 0) return r1.outcome;
  if (!r0_whole || r1.map.start.size() < b.count()) return without(Text::original_does_not_rebuild);

  // The file: each line's bytes from the original where they are the same,
  // else from the edited listing's rebuild; the tracks' lengths moved by
  // what they gained or lost.
  std::string file;
  file.reserve(original.size() + edited.size() / 8);
  std::vector<std::int64_t> delta(r1.map.lengths.size() + r0.map.lengths.size() + 1, 0);
  std::vector<std::int64_t> field(delta.size(), -1);  // where each track's length field went
  auto track_of = [&](std::int32_t t) { return t >= 0 && static_cast<std::size_t>(t) < delta.size() - 1 ? static_cast<std::size_t>(t) : delta.size() - 1; };
  auto fields_in = [&](const Mapped& r, std::size_t k, std::uint64_t at_out, bool from_original) {
    const std::uint64_t b0 = r.map.start[k];
    const std::uint64_t e0 = k + 1 < r.map.start.size() ? r.map.start[k + 1] : r.file.size();
    for (std::size_t t = 0; t < r.map.lengths.size(); ++t) {
      const std::uint64_t f = r.map.lengths[t];
      if (f >= b0 && f + 4 <= e0 && t < field.size())
        field[t] = static_cast<std::int64_t>(at_out + (from_original ? align.at(f) - align.at(b0) : f - b0));
    }
  };
  // Line 1 (the file name) writes nothing; the lines from the second on.
  file.append(original.substr(0, static_cast<std::size_t>(align.at(r0.map.start[1]))));
  std::size_t i = 0, k = 0;  // in ha, hb
  while (i < ha.size() || k < hb.size()) {
    if (i < ha.size() && a_to_b[i] < 0) {  // a line taken out
      const std::uint64_t o0 = align.at(r0.map.start[i + 1]);
      const std::uint64_t o1 = i + 2 < r0.map.start.size() ? align.at(r0.map.start[i + 2]) : original.size();
      delta[track_of(r0.map.track[i + 1])] -= static_cast<std::int64_t>(o1 - o0);
      ++i;
      continue;
    }
    if (k < hb.size() && b_to_a[k] < 0) {  // a line put in, or changed
      const std::string_view bytes = line_bytes(r1, k + 1);
      fields_in(r1, k + 1, file.size(), false);
      const std::size_t at = file.size();
      file.append(bytes);
      delta[track_of(r1.map.track[k + 1])] += static_cast<std::int64_t>(bytes.size());
      // A text in place of one shown up to its NUL: after the new text's
      // end (its NUL, the 00 that fill the event), the original's bytes
      // from that NUL on where they fit.
      std::size_t data1, data0;
      std::uint32_t length1, length0;
      if (keeps[k + 2] && text_event(bytes, data1, length1) &&
          text_event(original_line(static_cast<std::size_t>(replaced[k])), data0, length0)) {
        const std::string_view old_text = original_line(static_cast<std::size_t>(replaced[k])).substr(data0, length0);
        const std::size_t end = bytes.substr(data1, length1).find('\0');
        if (end != std::string_view::npos)
          for (std::size_t j = std::max(end + 1, nul[k]); j < std::min<std::size_t>(length1, length0); ++j)
            file[at + data1 + j] = old_text[j];
      }
      ++k;
      continue;
    }
    // A line matched: the original's bytes where it rebuilds the same.
    const std::uint64_t o0 = align.at(r0.map.start[i + 1]);
    const std::uint64_t o1 = i + 2 < r0.map.start.size() ? align.at(r0.map.start[i + 2]) : original.size();
    if (same_but_lengths(r0, i + 1, r1, k + 1)) {
      fields_in(r0, i + 1, file.size(), true);
      file.append(original.substr(static_cast<std::size_t>(o0), static_cast<std::size_t>(o1 - o0)));
    } else {
      const std::string_view bytes = line_bytes(r1, k + 1);
      fields_in(r1, k + 1, file.size(), false);
      file.append(bytes);
      delta[track_of(r1.map.track[k + 1])] += static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(o1 - o0);
    }
    ++i;
    ++k;
  }
  // The lengths: each track's as the original has it, moved by its edits.
  for (std::size_t t = 0; t + 1 < delta.size(); ++t) {
    if (delta[t] == 0 || field[t] < 0) continue;
    const std::size_t at = static_cast<std::size_t>(field[t]);
    put_be32(file, at, static_cast<std::uint32_t>(static_cast<std::int64_t>(be32(file, at)) + delta[t]));
  }
  // The RIFF sizes move by what the file gained or lost.
  const std::int64_t moved = static_cast<std::int64_t>(file.size()) - static_cast<std::int64_t>(original.size());
  if (moved != 0 && file.size() >= 20 && file.compare(0, 4, "RIFF") == 0) {
    add_le32(file, 4, moved);
    if (file.compare(12, 4, "data") == 0) add_le32(file, 16, moved);
  }

  // The file made so lists as the edited listing's rebuild does, or that
  // rebuild is written.
  if (file != r1.file && after_first_line(list(file, total_time)) != after_first_line(list(r1.file, total_time))) {
    say(diagnostics, options, name, Kind::note, Text::edits_not_carried);
    r1.outcome.size = r1.file.size();
    if (!options.check && !out.write(r1.file.data(), r1.file.size())) r1.outcome.exit_code = 1;
    return r1.outcome;
  }
  Outcome o = r1.outcome;
  o.size = file.size();
  if (!options.check && !out.write(file.data(), file.size())) o.exit_code = 1;
  return o;
}

}  // namespace trovink::rebuild
