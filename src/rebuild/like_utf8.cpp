#include "rebuild/like_utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "form/words.h"
#include "listing/listing_lines.h"

namespace trovink::rebuild::like {

namespace {

// A line without its line feed and one CR before it.
std::string_view without_end(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

bool regular_tail(unsigned tail) { return (tail & kTailSpaces) != kIrregular; }

}  // namespace

std::size_t text_begin(std::string_view line) {
  if (line.find(" meta t=x") == std::string_view::npos) return std::string_view::npos;
  std::size_t best = std::string_view::npos;
  for (const form::MetaLabel& l : form::kMetaLabels) {
    if (!l.text) continue;
    const std::size_t at = line.find(l.label);
    if (at != std::string_view::npos && at < best) best = at + l.label.size();
  }
  return best;
}

bool Utf8Listing::serves(const OriginalLines& original) {
  const std::vector<OriginalLines::Shown>& shown = original.shown_lines();
  const std::vector<std::uint64_t>& a = original.entries();
  // Raw and shown, one for one.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  pairs.reserve(shown.size());
  for (const auto& s : shown) pairs.emplace_back(OriginalLines::hash(a[static_cast<std::size_t>(s.line)]), s.shown);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (std::size_t i = 1; i < pairs.size(); ++i)
    if (pairs[i].first == pairs[i - 1].first) return false;
  std::vector<std::uint64_t> shown_hashes, ascii;
  for (const auto& p : pairs) shown_hashes.push_back(p.second);
  std::sort(shown_hashes.begin(), shown_hashes.end());
  for (std::size_t i = 1; i < shown_hashes.size(); ++i)
    if (shown_hashes[i] == shown_hashes[i - 1]) return false;
  // No other line's bytes are a shown line's as shown.
  if (original.decoded_ascii()) {
    std::size_t m = 0;
    for (std::size_t j = 1; j < a.size(); ++j) {
      while (m < shown.size() && shown[m].line < j) ++m;
      if (m < shown.size() && shown[m].line == j) continue;
      if (std::binary_search(shown_hashes.begin(), shown_hashes.end(), OriginalLines::hash(a[j]))) return false;
    }
  }
  return true;
}

Utf8Listing::Utf8Listing(Source& source, std::string start, OriginalLines& original, std::string first_line,
                         std::string_view name)
    : source_(source), original_(original), name_(name), first_line_(std::move(first_line)), in_(std::move(start)) {
  in_end_ = in_.size();
  const std::vector<OriginalLines::Shown>& shown = original.shown_lines();
  const std::string& bytes = original.shown_bytes();
  by_shown_.resize(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) by_shown_[i] = static_cast<std::uint32_t>(i);
  std::sort(by_shown_.begin(), by_shown_.end(), [&](std::uint32_t x, std::uint32_t y) {
    return shown[x].shown != shown[y].shown ? shown[x].shown < shown[y].shown : shown[x].line < shown[y].line;
  });
  // Each shown line's text, and the encoding of the file's first text that
  // is not ASCII, for the lines of their own that replace none.
  texts_.resize(shown.size(), 0);
  bool fallback_found = false;
  for (std::size_t i = 0, at = 0; i < shown.size(); ++i) {
    const std::size_t end = bytes.find('\n', at) + 1;
    const std::string_view line = without_end(std::string_view(bytes).substr(at, end - at));
    at = end;
    const std::size_t t = text_begin(line);
    if (t == std::string_view::npos) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(line.data() + t);
    const texts::Reading r = texts::read_text(p, line.size() - t, false, texts::Encoding::ascii, texts::Texts::automatic);
    texts_[i] = static_cast<std::uint8_t>(1 + static_cast<unsigned>(r.encoding));
    if (!fallback_found && r.encoding != texts::Encoding::ascii) {
      fallback_ = r.encoding;
      fallback_found = true;
    }
  }
  text_encoding_ = fallback_;
  // The lines read give the bytes of the texts shown as far as they are
  // the original's.
  original.keep_differing_bytes();
}

std::uint64_t Utf8Listing::shown_hash(std::uint64_t j, std::size_t& m) const {
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  while (m < shown.size() && shown[m].line < j) ++m;
  if (m < shown.size() && shown[m].line == j) return shown[m].shown;
  return OriginalLines::hash(original_.entries()[static_cast<std::size_t>(j)]);
}

std::int64_t Utf8Listing::shown_index(std::uint64_t j) const {
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  const auto it = std::lower_bound(shown.begin(), shown.end(), j,
                                   [](const OriginalLines::Shown& s, std::uint64_t x) { return s.line < x; });
  return it != shown.end() && it->line == j ? it - shown.begin() : -1;
}

// The encoding that the original's line j, replaced, gives the lines of
// their own after it: `text` whether it is a meta text line, `known`
// whether that is known (it is for the lines with bytes of 80 and above).
texts::Encoding Utf8Listing::text_of(std::uint64_t j, bool& known, bool& text) const {
  const std::int64_t i = shown_index(j);
  known = i >= 0;
  text = known && texts_[static_cast<std::size_t>(i)] != 0;
  if (!text) return fallback_;
  const auto e = static_cast<texts::Encoding>(texts_[static_cast<std::size_t>(i)] - 1);
  return e == texts::Encoding::ascii ? fallback_ : e;
}

bool Utf8Listing::known_block(std::uint64_t offset, std::uint64_t line) {
  while (!blocks_.empty() && blocks_.front().offset < offset) blocks_.pop_front();
  return !blocks_.empty() && blocks_.front().offset == offset && blocks_.front().line == line;
}

// --- reading -------------------------------------------------------------------

bool Utf8Listing::next(Line& line) {
  for (;;) {
    const std::size_t n = in_end_ - in_at_;
    if (n > 0) {
      const std::size_t size = LineSplitter::cut(reinterpret_cast<const unsigned char*>(in_.data() + in_at_), n, line.info);
      if (size != 0 || ended_) {
        line.at = in_at_;
        if (size == 0) line.info = describe(reinterpret_cast<const unsigned char*>(in_.data() + in_at_), n);
        in_at_ += line.info.size;
        return true;
      }
    } else if (ended_) {
      return false;
    }
    more();
  }
}

// More of the listing, after what is kept of it.
bool Utf8Listing::more() {
  if (in_at_ > 0) {
    std::memmove(in_.data(), in_.data() + in_at_, in_end_ - in_at_);
    in_end_ -= in_at_;
    in_at_ = 0;
  }
  return read_more();
}

// More of the listing after what is read (the buffer grows only where it
// lacks the room, and then with no byte of it read twice).
bool Utf8Listing::read_more() {
  if (in_.size() - in_end_ < kRead) in_.resize(in_end_ + kRead);
  const std::size_t got = source_.read(reinterpret_cast<unsigned char*>(in_.data() + in_end_), kRead);
  in_end_ += got;
  if (got == 0) ended_ = true;
  return got != 0;
}

// The block's lines from the listing read into [to, to + size), the shown
// lines before `last` among them: what take_block() needs of them.
Utf8Listing::BlockLines Utf8Listing::block_lines(unsigned char* to, std::size_t size, std::size_t last) const {
  BlockLines r;
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  const auto* const begin = reinterpret_cast<const unsigned char*>(in_.data() + in_at_);
  const unsigned char* p = begin;
  const unsigned char* const end = reinterpret_cast<const unsigned char*>(in_.data() + in_end_);
  unsigned char* o = to;
  unsigned char* const o_end = to + size;
  std::uint64_t line = at_;
  for (std::size_t s = next_shown_;; ++s) {
    const std::uint64_t upto = s < last ? shown[s].line : at_ + OriginalLines::kBlock;
    if (upto > line) {
      std::size_t wrote = 0;
      const std::size_t used = crlf_lines(p, static_cast<std::size_t>(end - p), upto - line, o,
                                          static_cast<std::size_t>(o_end - o), wrote);
      if (used == 0) {
        // (Short of the listing where it ended before the block could.)
        r.short_of_input = static_cast<std::size_t>(end - p) < static_cast<std::size_t>(o_end - o);
        return r;
      }
      p += used;
      o += wrote;
      line = upto;
    }
    if (s == last) break;
    // A line shown otherwise: the original's bytes where it is the line
    // shown, its spaces those shown.
    LineInfo l;
    const std::size_t n = LineSplitter::cut(p, static_cast<std::size_t>(end - p), l);
    if (n == 0) {
      r.short_of_input = true;
      return r;
    }
    const OriginalLines::Shown& x = shown[s];
    if (l.hash != x.shown || (l.tail & kTailLf) == 0 || !regular_tail(l.tail) || !regular_tail(x.shown_tail) ||
        (l.tail & kTailSpaces) != (x.shown_tail & kTailSpaces) || l.text < x.prefix)
      return r;
    const std::string_view rest = original_.shown_rest(s);
    if (static_cast<std::size_t>(o_end - o) < x.prefix + rest.size()) return r;
    std::memcpy(o, p, x.prefix);
    std::memcpy(o + x.prefix, rest.data(), rest.size());
    o += x.prefix + rest.size();
    p += n;
    ++line;
    if (l.high) {
      r.high = true;
      if (!original_.raw_differing().empty()) {
        r.raw += std::binary_search(original_.raw_differing().begin(), original_.raw_differing().end(), l.hash);
        r.decoded +=
            std::binary_search(original_.decoded_differing().begin(), original_.decoded_differing().end(), l.hash);
      }
    }
  }
  if (o != o_end) return r;
  r.used = static_cast<std::size_t>(p - begin);
  return r;
}

// The lines of a block of the original's (OriginalLines::Block) at once
// where the match stands at its start: each line shown otherwise than its
// bytes the one shown (its text and spaces), which gives the original's
// bytes, each other line with a CR before its line feed, the block's bytes
// hash as the original's do, or the block is not taken.
std::size_t Utf8Listing::take_block(char* to, std::size_t room, std::uint64_t offset) {
  constexpr std::uint64_t kBlock = OriginalLines::kBlock;
  if (k_ == 0 || (at_ - 1) % kBlock != 0 || at_ == block_tried_ || original_.decoded_ascii()) return 0;
  const std::size_t b = static_cast<std::size_t>((at_ - 1) / kBlock);
  if (b >= original_.blocks().size()) return 0;
  const OriginalLines::Block& block = original_.blocks()[b];
  if (!block.passable || block.size == 0 || (to != nullptr && room < block.size)) return 0;
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  while (next_shown_ < shown.size() && shown[next_shown_].line < at_) ++next_shown_;
  std::size_t last = next_shown_;
  while (last < shown.size() && shown[last].line < at_ + kBlock) ++last;
  // The block's bytes, or nearly (the CRs it lacks), read; a line shown
  // otherwise may take more.
  while (in_end_ - in_at_ < block.size && !ended_) more();
  const std::size_t mark = out_.size();
  if (to == nullptr) {
    out_.resize(mark + block.size);
    to = out_.data() + mark;
    offset = out_base_ + mark;
  }
  BlockLines taken;
  for (;;) {
    taken = block_lines(reinterpret_cast<unsigned char*>(to), block.size, last);
    // (At most a few times the block's bytes: a block that takes more goes
    // line by line.)
    if (taken.used != 0 || !taken.short_of_input || ended_ || in_end_ - in_at_ >= 8 * std::size_t{block.size})
      break;
    const std::size_t want = 2 * (in_end_ - in_at_);
    while (in_end_ - in_at_ < want && !ended_) more();
  }
  bool fits = taken.used != 0;
  if (fits) {
    BytesHash h;
    h.add(reinterpret_cast<const unsigned char*>(to), block.size);
    fits = h.end() == block.hash;
  }
  if (!fits) {
    out_.resize(mark);
    block_tried_ = at_;  // not again until the match moves on
    return 0;
  }
  const std::size_t at = in_at_ + taken.used;
  any_high_ = any_high_ || taken.high;
  in_raw_ += taken.raw;
  in_decoded_ += taken.decoded;
  blocks_.push_back(Block{offset, at_});
  const std::uint64_t k = k_;
  if (!copies_.empty() && copies_.back().line + copies_.back().count == k &&
      copies_.back().from + copies_.back().count == at_)
    copies_.back().count += kBlock;
  else
    copies_.push_back(Copies{k, at_, kBlock});
  in_at_ = at;
  k_ += kBlock;
  at_ += kBlock;
  in_text_ = false;
  own_in_run_ = 0;
  misses_ = 0;
  next_search_ = 0;
  return block.size;
}

std::size_t Utf8Listing::peek(std::uint64_t* hashes, std::size_t count) {
  std::size_t at = in_at_, n = 0;
  while (n < count) {
    const std::size_t left = in_end_ - at;
    LineInfo l;
    std::size_t size = left == 0 ? 0 : LineSplitter::cut(reinterpret_cast<const unsigned char*>(in_.data() + at), left, l);
    if (size == 0 && left > 0 && ended_) {
      l = describe(reinterpret_cast<const unsigned char*>(in_.data() + at), left);
      size = left;
    }
    if (size == 0) {
      if (ended_) break;
      read_more();
      continue;
    }
    hashes[n++] = l.hash;
    at += size;
  }
  return n;
}

std::size_t Utf8Listing::read(unsigned char* dst, std::size_t size) {
  std::size_t n = 0;
  while (n < size) {
    if (out_at_ < out_.size()) {
      const std::size_t m = std::min(size - n, out_.size() - out_at_);
      std::memcpy(dst + n, out_.data() + out_at_, m);
      out_at_ += m;
      n += m;
      continue;
    }
    out_base_ = handed_ + n;
    out_.clear();
    out_at_ = 0;
    // A block straight into the read where it has room, else kept.
    if (const std::size_t b = take_block(reinterpret_cast<char*>(dst + n), size - n, handed_ + n); b != 0) {
      n += b;
      continue;
    }
    if (take_block(nullptr, 0, 0) != 0) continue;
    Line line;
    if (!next(line)) break;
    take(line);
  }
  handed_ += n;
  return n;
}

void Utf8Listing::take(Line& line) {
  const std::uint64_t k = k_++;
  const LineInfo& l = line.info;
  if (k == 0) {
    // The file name's line: the original's, as the whole way writes it.
    read_first_.assign(in_, line.at, l.size);
    out_ += first_line_;
    return;
  }
  any_high_ = any_high_ || l.high;
  if ((l.high || original_.decoded_ascii()) && !original_.raw_differing().empty()) {
    in_raw_ += std::binary_search(original_.raw_differing().begin(), original_.raw_differing().end(), l.hash);
    in_decoded_ +=
        std::binary_search(original_.decoded_differing().begin(), original_.decoded_differing().end(), l.hash);
  }
  const std::uint64_t na = original_.count();
  if (at_ < na && shown_hash(at_, next_shown_) == l.hash) return copy(at_, line);
  {
    // A line put in, or in place of the one the match stands at, as
    // EditedListing::put_in() tells: the lines after it go on from there.
    std::uint64_t ahead[kConfirm - 1];
    const std::size_t count = peek(ahead, kConfirm - 1);
    line.info.p = reinterpret_cast<const unsigned char*>(in_.data() + line.at);  // (the read may have moved it)
    auto follow = [&](std::uint64_t q) {
      std::size_t m = next_shown_;
      for (std::size_t j = 0; j < count; ++j)
        if (q + j >= na || shown_hash(q + j, m) != ahead[j]) return false;
      return true;
    };
    std::size_t m = next_shown_;
    const bool taken_out = at_ + 1 < na && shown_hash(at_ + 1, m) == l.hash && follow(at_ + 2);
    if (count > 0 && !taken_out && (follow(at_) || follow(at_ + 1))) {
      misses_ = 0;
      next_search_ = 0;
      return own(line);
    }
  }
  if (k >= next_search_) {
    std::uint64_t ahead[kConfirm];
    const std::size_t count = peek(ahead, kConfirm);
    line.info.p = reinterpret_cast<const unsigned char*>(in_.data() + line.at);  // (the read may have moved it)
    const std::int64_t q = search(l.hash, ahead, count);
    if (q >= 0) {
      misses_ = 0;
      next_search_ = 0;
      return copy(static_cast<std::uint64_t>(q), line);
    }
    // A few lines of their own in a row are edits; more, and it looks less
    // often (a listing of another file costs its lines, not a search for
    // each).
    misses_ = std::min<std::uint64_t>(misses_ + 1, 32);
    next_search_ = misses_ <= 8 ? 0 : k + (std::uint64_t{1} << (misses_ - 8));
  }
  own(line);
}

std::int64_t Utf8Listing::search(std::uint64_t hash, const std::uint64_t* ahead, std::size_t count) {
  const std::uint64_t na = original_.count();
  auto fits = [&](std::uint64_t q) {
    std::size_t m = next_shown_;
    for (std::size_t j = 0; j < count; ++j)
      if (q + 1 + j >= na || shown_hash(q + 1 + j, m) != ahead[j]) return false;
    return true;
  };
  // The lines up to the next one shown otherwise as their entries stand,
  // then that one as shown.
  const std::vector<std::uint64_t>& a = original_.entries();
  const std::vector<OriginalLines::Shown>& shown_lines = original_.shown_lines();
  std::size_t m = next_shown_;
  const std::uint64_t last = std::min(na, at_ + kReach + 1);  // the lines looked at end before it
  for (std::uint64_t q = at_ + 1; q < last;) {
    while (m < shown_lines.size() && shown_lines[m].line < q) ++m;
    const std::uint64_t stop = m < shown_lines.size() ? std::min(last, shown_lines[m].line) : last;
    for (; q < stop; ++q)
      if (OriginalLines::hash(a[static_cast<std::size_t>(q)]) == hash && fits(q)) return static_cast<std::int64_t>(q);
    if (q < last) {
      if (shown_lines[m].shown == hash && fits(q)) return static_cast<std::int64_t>(q);
      ++q;
    }
  }
  // Farther on, a line that trovink-utf8 shows otherwise.
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  auto it = std::lower_bound(by_shown_.begin(), by_shown_.end(), hash, [&](std::uint32_t i, std::uint64_t h) {
    return shown[i].shown < h;
  });
  for (; it != by_shown_.end() && shown[*it].shown == hash; ++it)
    if (shown[*it].line > at_ + kReach && fits(shown[*it].line)) return static_cast<std::int64_t>(shown[*it].line);
  return -1;
}

void Utf8Listing::copy(std::uint64_t from, const Line& line) {
  const LineInfo& l = line.info;
  const std::uint64_t k = k_ - 1;
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  while (next_shown_ < shown.size() && shown[next_shown_].line < from) ++next_shown_;
  const std::int64_t s =
      next_shown_ < shown.size() && shown[next_shown_].line == from ? static_cast<std::int64_t>(next_shown_) : -1;
  unsigned shown_tail;
  if (s >= 0) {
    const OriginalLines::Shown& x = original_.shown_lines()[static_cast<std::size_t>(s)];
    // (Whether, left unmatched, it would be written the same: a text line
    // whose text comes back to its own bytes in its own encoding.)
    const std::string_view c = without_end(std::string_view(reinterpret_cast<const char*>(l.p), l.size));
    if (const std::size_t t = text_begin(c); t != std::string_view::npos) {
      bool known, text;
      const texts::Encoding e = text_of(from, known, text);
      std::uint32_t bad = 0;
      std::size_t at = 0;
      bool in_text = false;
      const std::uint64_t entry = original_.entries()[static_cast<std::size_t>(from)];
      if (known && text && encode(c, t, e, bad, at, in_text)) {
        const LineInfo d = describe(reinterpret_cast<const unsigned char*>(scratch_.data()), scratch_.size());
        if (d.hash == OriginalLines::hash(entry) && d.tail == OriginalLines::tail(entry))
          alike_.push_back(EncodesAlike{k, e, t < c.size()});
      }
    }
    out_.append(reinterpret_cast<const char*>(l.p), std::min<std::size_t>(x.prefix, l.text));
    out_.append(x.prefix - std::min<std::size_t>(x.prefix, l.text), ' ');  // (never: the texts hash alike)
    out_.append(original_.shown_rest(static_cast<std::size_t>(s)));
    shown_tail = x.shown_tail;
  } else {
    const unsigned tail = OriginalLines::tail(original_.entries()[static_cast<std::size_t>(from)]);
    out_.append(reinterpret_cast<const char*>(l.p), l.text);
    out_.append(tail & kTailSpaces, ' ');
    if ((tail & kTailCr) != 0) out_ += '\r';
    if ((tail & kTailLf) != 0) out_ += '\n';
    shown_tail = tail;
  }
  // The line's own spaces, where they are not those shown.
  if (!regular_tail(l.tail) || !regular_tail(shown_tail) || (l.tail & kTailSpaces) != (shown_tail & kTailSpaces)) {
    const std::string_view own =
        without_end(std::string_view(reinterpret_cast<const char*>(l.p) + l.text, l.size - l.text));
    tails_.push_back(TailKept{k, tail_bytes_.size(), own.size()});
    tail_bytes_.append(own);
  }
  if (!copies_.empty() && copies_.back().line + copies_.back().count == k &&
      copies_.back().from + copies_.back().count == from)
    ++copies_.back().count;
  else
    copies_.push_back(Copies{k, from, 1});
  in_text_ = false;
  own_in_run_ = 0;
  at_ = from + 1;
  misses_ = 0;
  next_search_ = 0;
}

void Utf8Listing::own(const Line& line) {
  const LineInfo& l = line.info;
  const std::uint64_t k = k_ - 1;
  const std::string_view c = without_end(std::string_view(reinterpret_cast<const char*>(l.p), l.size));
  Own o;
  o.line = k;
  o.at = own_bytes_.size();
  o.size = c.size();
  own_bytes_.append(c);
  for (const char ch : c) o.high = o.high || static_cast<unsigned char>(ch) >= 0x80;
  // The text it replaces, taken to be the original's line after those
  // replaced since the last copy, tells the encoding.
  const std::uint64_t replaced = at_ + own_in_run_++;
  if (replaced < original_.count()) {
    bool known, text;
    const texts::Encoding e = text_of(replaced, known, text);
    if (text) text_encoding_ = e;
  }
  // Where the text begins, as the whole way tells.
  std::size_t t = text_begin(c);
  o.found = t != std::string_view::npos;
  o.found_text = o.found && t < c.size();
  o.event = listing::is_event_start(reinterpret_cast<const unsigned char*>(c.data()), c.size()) ||
            c.starts_with("---------- ") || c.starts_with("track ");
  o.in_text = in_text_;
  if (t == std::string_view::npos) t = in_text_ && !o.event ? 0 : c.size();
  in_text_ = t < c.size() || (in_text_ && !o.event);
  o.encoding = text_encoding_;
  std::uint32_t bad = 0;
  std::size_t at = 0;
  bool in_text = false;
  if (!encode(c, t, text_encoding_, bad, at, in_text)) {
    const bool words = in_text;
    o.bad = true;
    if (!error_) {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(bad));
      error_ = Message{name_, k + 1, at + 1, Kind::error,
                       bad == 0xFFFD       ? Phrase(Text::lost_byte)
                       : bad == 0xFFFFFFFF ? Phrase(Text::not_utf8)
                                           : Phrase(Text::cannot_encode,
                                                    {Slot::verbatim(cp),
                                                     Slot::verbatim(std::string(texts::name_of(
                                                         words ? text_encoding_ : texts::Encoding::shift_jis)))})};
    }
    scratch_.assign(c);  // (handed on as it is, for the match)
    scratch_ += "\r\n";
  }
  const LineInfo d = describe(reinterpret_cast<const unsigned char*>(scratch_.data()), scratch_.size());
  o.hash = d.hash;
  o.tail = d.tail;
  out_ += scratch_;
  // Where the whole way's match would see this line otherwise than the one
  // made here (a line as shown, or the bytes of one shown otherwise: those
  // whose bytes show alike are among the first), the two can't be held
  // together.
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  auto is_shown = [&](std::uint64_t hash) {
    const auto it = std::lower_bound(by_shown_.begin(), by_shown_.end(), hash,
                                     [&](std::uint32_t i, std::uint64_t h) { return shown[i].shown < h; });
    return it != by_shown_.end() && shown[*it].shown == hash;
  };
  // But a line as shown that encodes to the bytes of the line it shows (a
  // line put in twice) is written alike either way.
  const std::optional<std::uint64_t> raw = raw_of_shown(l.hash);
  const bool alike = raw && *raw == o.hash && !o.bad;
  if ((raw && !alike) || is_shown(o.hash) ||
      (!alike && std::binary_search(original_.raw_differing().begin(), original_.raw_differing().end(), o.hash)))
    unknown_ = true;
  owns_.push_back(o);
}

bool Utf8Listing::encode(std::string_view c, std::size_t t, texts::Encoding text, std::uint32_t& bad, std::size_t& at,
                         bool& in_text) {
  scratch_.clear();
  at = 0;
  in_text = false;
  if (!encoder_.encode(c.substr(0, t), texts::Encoding::shift_jis, scratch_, bad, at)) return false;
  if (!encoder_.encode(c.substr(t), text, scratch_, bad, at)) {
    at += t;
    in_text = true;
    return false;
  }
  scratch_ += "\r\n";
  return true;
}

std::optional<std::uint64_t> Utf8Listing::raw_of_shown(std::uint64_t hash) const {
  const std::vector<OriginalLines::Shown>& shown = original_.shown_lines();
  const auto it = std::lower_bound(by_shown_.begin(), by_shown_.end(), hash,
                                   [&](std::uint32_t i, std::uint64_t h) { return shown[i].shown < h; });
  if (it == by_shown_.end() || shown[*it].shown != hash) return std::nullopt;
  return OriginalLines::hash(original_.entries()[static_cast<std::size_t>(shown[*it].line)]);
}

// --- after the end -------------------------------------------------------------

Utf8Listing::Verdict Utf8Listing::verify(const std::vector<Match>& matches, std::uint64_t lines) const {
  if (unknown_ || lines != k_) return Verdict::other;
  const std::vector<std::uint64_t>& a = original_.entries();
  const std::uint64_t na = a.size();
  // The whole way's conversion, replayed on the match: its lines'
  // encodings, where its texts run on, the lines replaced.
  texts::Encoding encoding = fallback_;
  bool encoding_known = true, in_text = false, in_text_known = true;
  std::size_t mi = 0, ci = 0, oi = 0, ti = 0, li = 0;
  std::uint64_t gap_a = 1, gap_b = 1;
  for (std::uint64_t k = 1; k < lines;) {
    while (mi < matches.size() && matches[mi].b + matches[mi].count <= k) {
      gap_a = matches[mi].a + matches[mi].count;
      gap_b = matches[mi].b + matches[mi].count;
      ++mi;
    }
    while (ci < copies_.size() && copies_[ci].line + copies_[ci].count <= k) ++ci;
    while (oi < owns_.size() && owns_[oi].line < k) ++oi;
    while (ti < tails_.size() && tails_[ti].line < k) ++ti;
    const bool matched = mi < matches.size() && k >= matches[mi].b;
    const bool copied = ci < copies_.size() && k >= copies_[ci].line;
    const Own* own = !copied && oi < owns_.size() && owns_[oi].line == k ? &owns_[oi] : nullptr;
    if (!copied && own == nullptr) return Verdict::other;
    if (matched) {
      const std::uint64_t i = matches[mi].a + (k - matches[mi].b);
      in_text = false;
      in_text_known = true;
      if (copied) {
        const std::uint64_t j = copies_[ci].from + (k - copies_[ci].line);
        if (j == i) {
          // The same lines as far as both go.
          k = std::min(matches[mi].b + matches[mi].count, copies_[ci].line + copies_[ci].count);
          continue;
        }
        if (a[static_cast<std::size_t>(j)] != a[static_cast<std::size_t>(i)]) return Verdict::other;
      } else {
        // Encoded as the line it matches stands.
        if (own->bad || own->tail != OriginalLines::tail(a[static_cast<std::size_t>(i)]) || !regular_tail(own->tail))
          return Verdict::other;
      }
      ++k;
      continue;
    }
    // A line the whole way encodes: the original's line it replaces, if
    // any, tells the encoding.
    const std::uint64_t end_a = mi < matches.size() ? matches[mi].a : na;
    const std::uint64_t t = k - gap_b;
    if (gap_a + t < end_a) {
      bool known, text;
      const texts::Encoding e = text_of(gap_a + t, known, text);
      if (known) {
        if (text) {
          encoding = e;
          encoding_known = true;
        }
      } else if (!encoding_known || encoding != fallback_) {
        encoding_known = false;  // (fallback_ if it is a text, else as it was)
      }
    }
    if (copied) {
      // Encoded, the line reads as the original's it was taken for: an
      // ASCII line with its spaces.
      const std::uint64_t j = copies_[ci].from + (k - copies_[ci].line);
      const unsigned tail = OriginalLines::tail(a[static_cast<std::size_t>(j)]);
      const bool own_spaces = ti < tails_.size() && tails_[ti].line == k;
      if (shown_index(j) >= 0) {
        // A text shown otherwise: the same where its text comes back to its
        // bytes in the encoding the whole way takes.
        while (li < alike_.size() && alike_[li].line < k) ++li;
        if (li == alike_.size() || alike_[li].line != k || own_spaces || !encoding_known ||
            alike_[li].encoding != encoding)
          return Verdict::other;
        in_text = alike_[li].found_text;
        in_text_known = true;
        ++k;
        continue;
      }
      if (own_spaces || (tail & kTailCr) == 0 || (tail & kTailLf) == 0) return Verdict::other;
      in_text_known = false;
      ++k;
      continue;
    }
    if (own->high && (!encoding_known || !in_text_known || own->encoding != encoding || own->in_text != in_text))
      return Verdict::other;
    if (own->bad) return own->line + 1 == error_->line ? Verdict::error : Verdict::other;
    const bool has = own->found ? own->found_text : in_text && !own->event && own->size > 0;
    in_text = has || (in_text && !own->event);
    ++k;
  }
  return error_ ? Verdict::other : Verdict::same;
}

std::string Utf8Listing::text(std::string_view first) const {
  const std::string shown = texts::Decoder::decode(first);
  auto begins = [](std::string_view s) {
    std::vector<std::size_t> b;
    for (std::size_t at = 0; at < s.size();) {
      b.push_back(at);
      const std::size_t lf = s.find('\n', at);
      at = lf == std::string_view::npos ? s.size() : lf + 1;
    }
    b.push_back(s.size());
    return b;
  };
  const std::vector<std::size_t> fb = begins(first), sb = begins(shown);
  std::string out = read_first_;
  std::size_t ci = 0, oi = 0, ti = 0;
  for (std::uint64_t k = 1; k < k_; ++k) {
    while (ci < copies_.size() && copies_[ci].line + copies_[ci].count <= k) ++ci;
    if (ci < copies_.size() && k >= copies_[ci].line) {
      const std::size_t j = static_cast<std::size_t>(copies_[ci].from + (k - copies_[ci].line));
      const bool is_shown = shown_index(j) >= 0 && j + 1 < sb.size();
      const std::string_view line = is_shown ? std::string_view(shown).substr(sb[j], sb[j + 1] - sb[j])
                                             : std::string_view(first).substr(fb[j], fb[j + 1] - fb[j]);
      const LineInfo d = describe(reinterpret_cast<const unsigned char*>(line.data()), line.size());
      out.append(line.substr(0, d.text));
      while (ti < tails_.size() && tails_[ti].line < k) ++ti;
      if (ti < tails_.size() && tails_[ti].line == k)
        out.append(tail_bytes_, tails_[ti].at, tails_[ti].size);
      else
        out.append(without_end(line.substr(d.text)));
      out += '\n';
      continue;
    }
    while (oi < owns_.size() && owns_[oi].line < k) ++oi;
    if (oi < owns_.size() && owns_[oi].line == k) out.append(own_bytes_, owns_[oi].at, owns_[oi].size);
    out += '\n';
  }
  return out;
}

}  // namespace trovink::rebuild::like
