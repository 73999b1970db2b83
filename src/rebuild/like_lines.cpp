#include "rebuild/like_lines.h"

#include <algorithm>
#include <bit>

#include "listing/scan16.h"

namespace trovink::rebuild::like {

namespace {

std::uint64_t load(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// The bytes of a word that are line feeds, each as its bit 7 (exactly: no
// borrow runs from one byte into the next).
std::uint64_t line_feeds(std::uint64_t w) {
  const std::uint64_t x = w ^ 0x0A0A0A0A0A0A0A0Aull;
  return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}
// The first of them in the text's order.
unsigned first_byte(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(bits)) / 8;
  else
    return static_cast<unsigned>(std::countl_zero(bits)) / 8;
}
// The first `n` bytes (1 to 7) of a word, the others 0.
std::uint64_t first_bytes(std::uint64_t w, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little)
    return w & ((std::uint64_t{1} << (8 * n)) - 1);
  else
    return w & ~(~std::uint64_t{0} >> (8 * n));
}

// The hash of a text, 56 bits: its 8-byte words in turn (the last one
// short, its other bytes 0), mixed with the length at the end.  The values
// never leave the run, so the words' byte order does not matter.
// LineSplitter::cut computes it in one pass with the search for the line
// feed; hash_text for a text already cut.
struct Hash {
  std::uint64_t h = 0x243F6A8885A308D3ull;
  void add(std::uint64_t w) { h = std::rotl(h ^ w, 25) * 0x9E3779B97F4A7C15ull; }
  std::uint64_t end(std::size_t n) const {
    std::uint64_t x = h ^ (n * 0xC2B2AE3D27D4EB4Full);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x >> 8;
  }
};

// The bytes of a word whose low seven bits are 7B or above, each as its bit
// 7 (no carry runs from one byte into the next).
std::uint64_t braces(std::uint64_t w) { return (w & kLowBits) + 0x0505050505050505ull; }

std::uint64_t hash_text(const unsigned char* p, std::size_t n, bool& high, bool& brace) {
  Hash h;
  std::uint64_t any = 0, b = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = load(p + i);
    any |= w;
    b |= braces(w);
    h.add(w);
  }
  if (i < n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    any |= w;
    b |= braces(w);
    h.add(w);
  }
  high = (any & kHighBits) != 0;
  brace = (b & kHighBits) != 0;
  return h.end(n);
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The tail of the line [p, p + size) whose text has `t` bytes.
unsigned tail_of(const unsigned char* p, std::size_t t, std::size_t size) {
  unsigned tail = 0;
  std::size_t e = size;
  if (e > 0 && p[e - 1] == '\n') {
    --e;
    tail |= kTailLf;
  }
  if ((tail & kTailLf) != 0 && e > t && p[e - 1] == '\r') {
    tail |= kTailCr;
    --e;
  }
  if (e - t >= kIrregular) return tail | kIrregular;
  for (std::size_t i = t; i < e; ++i)
    if (p[i] != ' ') return tail | kIrregular;
  return tail | static_cast<unsigned>(e - t);
}

bool regular(unsigned tail) { return (tail & kTailSpaces) != kIrregular; }

// Whether a line of the listing is a meta event's that may hold a text
// with a tag ("{@LATIN}", "{@JP}"): after its time column, "meta ".
bool tagged(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  // The time column: its spaces, then its sign and digits up to the space
  // after them, a word at a time (the byte that is not a space, and the
  // next space).
  std::size_t i = 0;
  for (;;) {
    if (i + 8 > n) {
      while (i < n && p[i] == ' ') ++i;
      break;
    }
    const std::uint64_t w = load(p + i) ^ 0x2020202020202020ull;
    if (w != 0) {
      // The first byte of w that is not 0.
      const std::uint64_t nonzero = ((w & kLowBits) + kLowBits) | w;
      i += first_byte(nonzero & kHighBits);
      break;
    }
    i += 8;
  }
  if (i == n) return false;
  if (p[i] == '-') ++i;
  std::size_t j = i;
  while (j < n && p[j] >= '0' && p[j] <= '9') ++j;
  return n - j >= 6 && std::memcmp(p + j, " meta ", 6) == 0 && s.find("{@", j) != std::string_view::npos;
}

}  // namespace

LineInfo describe(const unsigned char* p, std::size_t size) {
  LineInfo d;
  d.p = p;
  d.size = size;
  std::size_t t = size > 0 && p[size - 1] == '\n' ? size - 1 : size;
  while (t > 0 && is_space(p[t - 1])) --t;
  d.text = t;
  d.tail = tail_of(p, t, size);
  d.hash = hash_text(p, t, d.high, d.brace);
  return d;
}

std::size_t LineSplitter::cut(const unsigned char* p, std::size_t n, LineInfo& d) {
  // Word by word, each word hashed once the next one shows that the line
  // goes on past it: where the line feed comes, the text ends in the word
  // of the line feed or in the one before it (else, with many trailing
  // spaces, the line is hashed again).  A call to memchr costs more than
  // the short lines take this way.
  Hash h;
  std::uint64_t any = 0, b = 0, before = 0;
  for (std::size_t j = 0; 8 * j + 8 <= n; ++j) {
    const std::uint64_t w = load(p + 8 * j);
    if (const std::uint64_t lf = line_feeds(w); lf != 0) {
      const std::size_t size = 8 * j + first_byte(lf) + 1;  // the line feed included
      std::size_t t = size - 1;
      while (t > 0 && is_space(p[t - 1])) --t;
      if (t >= 8 * j) {
        if (j > 0) {
          any |= before;
          b |= braces(before);
          h.add(before);
        }
        if (t > 8 * j) {
          const std::uint64_t part = first_bytes(w, t - 8 * j);
          any |= part;
          b |= braces(part);
          h.add(part);
        }
      } else if (j > 0 && t >= 8 * j - 8) {
        if (t > 8 * j - 8) {
          const std::uint64_t part = first_bytes(before, t - (8 * j - 8));
          any |= part;
          b |= braces(part);
          h.add(part);
        }
      } else {
        d = describe(p, size);
        return size;
      }
      d.p = p;
      d.size = size;
      d.text = t;
      d.tail = tail_of(p, t, size);
      d.high = (any & kHighBits) != 0;
      d.brace = (b & kHighBits) != 0;
      d.hash = h.end(t);
      return size;
    }
    if (j > 0) {
      any |= before;
      b |= braces(before);
      h.add(before);
    }
    before = w;
  }
  // The line feed, if it is here, in the last few bytes.
  const std::size_t from = n & ~std::size_t{7};
  const void* lf = std::memchr(p + from, '\n', n - from);
  if (lf == nullptr) return 0;
  const std::size_t size = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p) + 1;
  d = describe(p, size);
  return size;
}

namespace {
constexpr std::uint64_t kLaneK = 0x9E3779B97F4A7C15ull;
}

void BytesHash::block(const unsigned char* p) {
  lane_[0] = std::rotl(lane_[0] ^ load(p), 25) * kLaneK;
  lane_[1] = std::rotl(lane_[1] ^ load(p + 8), 27) * kLaneK;
  lane_[2] = std::rotl(lane_[2] ^ load(p + 16), 29) * kLaneK;
  lane_[3] = std::rotl(lane_[3] ^ load(p + 24), 31) * kLaneK;
}

void BytesHash::add(const unsigned char* p, std::size_t n) {
  size_ += n;
  if (held_ > 0) {
    const std::size_t k = std::min(n, 32 - held_);
    std::memcpy(part_ + held_, p, k);
    held_ += k;
    p += k;
    n -= k;
    if (held_ < 32) return;
    block(part_);
    held_ = 0;
  }
  std::uint64_t a = lane_[0], b = lane_[1], c = lane_[2], d = lane_[3];
  for (; n >= 32; p += 32, n -= 32) {
    a = std::rotl(a ^ load(p), 25) * kLaneK;
    b = std::rotl(b ^ load(p + 8), 27) * kLaneK;
    c = std::rotl(c ^ load(p + 16), 29) * kLaneK;
    d = std::rotl(d ^ load(p + 24), 31) * kLaneK;
  }
  lane_[0] = a;
  lane_[1] = b;
  lane_[2] = c;
  lane_[3] = d;
  std::memcpy(part_, p, n);
  held_ = n;
}

std::uint64_t BytesHash::end() {
  std::memset(part_ + held_, 0, 32 - held_);
  if (held_ > 0) block(part_);
  std::uint64_t h = lane_[0] ^ std::rotl(lane_[1], 16) ^ std::rotl(lane_[2], 32) ^ std::rotl(lane_[3], 48) ^
                    (size_ * 0xC2B2AE3D27D4EB4Full);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  *this = BytesHash();
  return h;
}

std::size_t lines_size(const unsigned char* p, std::size_t n, std::uint64_t count) {
  if (count == 0) return 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (std::uint64_t lf = line_feeds(load(p + i)); lf != 0;) {
      if (--count == 0) return i + first_byte(lf) + 1;
      if constexpr (std::endian::native == std::endian::little)
        lf &= lf - 1;
      else
        lf &= ~(std::uint64_t{0x80} << (56 - 8 * first_byte(lf)));
    }
  for (; i < n; ++i)
    if (p[i] == '\n' && --count == 0) return i + 1;
  return 0;
}

std::size_t crlf_lines(const unsigned char* p, std::size_t n, std::uint64_t count, unsigned char* to, std::size_t room,
                       std::size_t& wrote) {
  const unsigned char* const begin = p;
  const unsigned char* const end = p + n;
  unsigned char* o = to;
  unsigned char* const o_end = to + room;
#if TROVINK_SCAN16
  // Sixteen bytes a step while a whole step and its CR LF fit: each step
  // stored as it stands, the line's end (if one is in it) then put over it.
  // A line's CR may stand in the step before.
  {
    namespace v = listing::scan16;
    const v::V lf = v::splat('\n');
    unsigned char* line = o;  // where the line being copied begins
    while (count > 0 && end - p >= 16 && o_end - o >= 18) {
      const v::V step = v::load(p);
      const unsigned m = v::mask(v::eq(step, lf));
      v::store(o, step);
      if (m == 0) {
        p += 16;
        o += 16;
        continue;
      }
      const unsigned i = static_cast<unsigned>(std::countr_zero(m));
      o += i;
      if (o == line || o[-1] != '\r') *o++ = '\r';
      *o++ = '\n';
      p += i + 1;
      line = o;
      --count;
    }
    if (count > 0 && o != line) {
      // (A line cut short here: the bytes before go again, a line at a time.)
      p -= o - line;
      o = line;
    }
  }
#endif
  for (; count > 0; --count) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lf == nullptr) return 0;
    const std::size_t size = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p);
    const bool cr = size > 0 && p[size - 1] == '\r';
    if (static_cast<std::size_t>(o_end - o) < size + (cr ? 1 : 2)) return 0;
    std::memcpy(o, p, size);
    o += size;
    if (!cr) *o++ = '\r';
    *o++ = '\n';
    p += size + 1;
  }
  wrote = static_cast<std::size_t>(o - to);
  return static_cast<std::size_t>(p - begin);
}

// --- the original's lines ----------------------------------------------------

OriginalLines::OriginalLines(std::uint64_t lines) { entries_.reserve(static_cast<std::size_t>(lines)); }

bool OriginalLines::write(const char* data, std::size_t size) {
  feed_begin_ = reinterpret_cast<const unsigned char*>(data);
  feed_end_ = feed_begin_ + size;
  splitter_.feed(reinterpret_cast<const unsigned char*>(data), size, [this](const LineInfo& l) { take(l); });
  // The run of a block's bytes ends with the piece.
  if (run_end_ != nullptr) block_.add(run_begin_, static_cast<std::size_t>(run_end_ - run_begin_));
  run_begin_ = run_end_ = nullptr;
  return true;
}

void OriginalLines::finish() {
  splitter_.finish([this](const LineInfo& l) { take(l); });
  shown_.resize(texts::Decoder::room(0));
  decoded(decoder_.finish(shown_.data()));
  if (!fed_.empty() || !part_.empty()) held_ = true;
  // Sorted, each hash once (the texts of a song repeat): the lookups below
  // and the edited listing's, one per line with a byte of 80 or above,
  // search few.
  std::sort(raw_.begin(), raw_.end());
  raw_.erase(std::unique(raw_.begin(), raw_.end()), raw_.end());
  std::sort(decoded_.begin(), decoded_.end());
  decoded_.erase(std::unique(decoded_.begin(), decoded_.end()), decoded_.end());
  raw_.shrink_to_fit();
  decoded_.shrink_to_fit();
  for (const std::uint64_t k : high_lines_) {
    const std::size_t b = static_cast<std::size_t>((k - 1) / kBlock);
    if (b >= blocks_.size()) continue;
    const std::uint64_t h = hash(entries_[static_cast<std::size_t>(k)]);
    blocks_[b].raw_in = static_cast<std::uint8_t>(blocks_[b].raw_in + std::binary_search(raw_.begin(), raw_.end(), h));
    blocks_[b].decoded_in =
        static_cast<std::uint8_t>(blocks_[b].decoded_in + std::binary_search(decoded_.begin(), decoded_.end(), h));
  }
  high_lines_.clear();
  high_lines_.shrink_to_fit();
  // In line order, their bytes too.
  std::vector<std::uint32_t> order(shown_list_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return shown_list_[x].line < shown_list_[y].line; });
  bool sorted = true;
  for (std::size_t i = 0; i < order.size() && sorted; ++i) sorted = order[i] == i;
  if (!sorted) {
    std::vector<Shown> list;
    std::string bytes;
    list.reserve(order.size());
    bytes.reserve(shown_bytes_.size());
    for (const std::uint32_t i : order) {
      list.push_back(shown_list_[i]);
      const std::uint64_t at = shown_at_[i];
      const std::uint64_t end = i + 1 < shown_at_.size() ? shown_at_[i + 1] : shown_bytes_.size();
      bytes.append(shown_bytes_, static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
    }
    shown_list_.swap(list);
    shown_bytes_.swap(bytes);
  }
  shown_list_.shrink_to_fit();
  std::vector<std::uint64_t>().swap(shown_at_);
  fed_bytes_.clear();
  fed_bytes_.shrink_to_fit();
}

void OriginalLines::take(const LineInfo& line) {
  const std::uint64_t k = entries_.size();
  entries_.push_back(line.hash << 8 | line.tail);
  if (k == 0) first_line_.assign(reinterpret_cast<const char*>(line.p), line.size);
  if (k >= 1 && line.high) {
    any_high_ = true;
    block_high_ = true;
    high_lines_.push_back(k);
  }
  if (k >= 1) {
    // The block's bytes go to its hash in runs that stand together (a line
    // that the splitter kept from the piece before, at once).
    if (line.p < feed_begin_ || line.p >= feed_end_) {
      if (run_end_ != nullptr) block_.add(run_begin_, static_cast<std::size_t>(run_end_ - run_begin_));
      run_begin_ = run_end_ = nullptr;
      block_.add(line.p, line.size);
    } else if (line.p != run_end_) {
      if (run_end_ != nullptr) block_.add(run_begin_, static_cast<std::size_t>(run_end_ - run_begin_));
      run_begin_ = line.p;
    }
    if (line.p >= feed_begin_ && line.p < feed_end_) run_end_ = line.p + line.size;
    block_size_ += line.size;
    const unsigned t = line.tail;
    block_passable_ = block_passable_ && regular(t) && (t & kTailLf) != 0 && (t & kTailCr) != 0;
    if (k % kBlock == 0) {
      if (run_end_ != nullptr) block_.add(run_begin_, static_cast<std::size_t>(run_end_ - run_begin_));
      run_begin_ = run_end_ = nullptr;
      Block b;
      b.hash = block_.end();
      b.size = block_size_ <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(block_size_) : 0;  // 0: never taken whole
      b.high = block_high_;
      b.passable = block_passable_;
      blocks_.push_back(b);
      block_high_ = false;
      block_passable_ = true;
      block_size_ = 0;
    }
  }
  // The decoder of trovink-utf8 needs the header's lines, the track headers
  // and ends, and the texts that are not plain ASCII (and those that begin
  // with a tag, which decide the texts after them): from an event line on
  // it reads right whatever it passed over (listing/texts.h).  The others
  // it shows as they are.  A line after one whose text may run on goes in
  // too, which tells.
  const std::string_view s(reinterpret_cast<const char*>(line.p), line.text);
  const bool fed = k < 9 || line.high || open_ || s.starts_with("track ") || s.starts_with("----------") ||
                   (line.brace && std::memchr(s.data(), '{', s.size()) != nullptr && tagged(s));
  if (!fed && k >= 1 && !regular(line.tail)) {
    // Shown as it stands, its CR before the line feed left out.
    unsigned shown_tail = line.tail & ~kTailCr;
    keep_shown(k, line.hash, shown_tail, line.text, line.p, line.size);
  }
  if (!fed) return;
  std::size_t n = line.size;
  const bool ends = (line.tail & kTailLf) != 0;
  if (ends) --n;
  if (ends && n > 0 && line.p[n - 1] == '\r') --n;
  if (fed_.empty()) fed_bytes_.clear();
  fed_.push_back(Fed{k, line.hash, fed_bytes_.size(), line.size, line.tail, line.high});
  fed_bytes_.append(reinterpret_cast<const char*>(line.p), line.size);
  shown_.resize(texts::Decoder::room(n));
  decoded(decoder_.line(line.p, n, ends, shown_.data()));
  open_ = decoder_.text_open();
}

void OriginalLines::decoded(const char* end) {
  // Each line end that comes out ends the decoded text of the oldest line
  // fed in and not yet out.
  const char* p = shown_.data();
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) {
      part_.append(p, static_cast<std::size_t>(end - p));  // the rest comes with a later line
      return;
    }
    part_.append(p, static_cast<std::size_t>(lf + 1 - p));
    p = lf + 1;
    if (fed_.empty()) {
      held_ = true;
      return;
    }
    const Fed f = fed_.front();
    fed_.pop_front();
    const LineInfo d = describe(reinterpret_cast<const unsigned char*>(part_.data()), part_.size());
    if (f.line >= 1 && d.hash != f.hash) {
      raw_.push_back(f.hash);
      decoded_.push_back(d.hash);
      if (!d.high) decoded_ascii_ = true;
    }
    if (f.line >= 1 && (d.hash != f.hash || f.high || !regular(f.tail))) {
      const char* raw = fed_bytes_.data() + f.at;
      const std::size_t most = std::min<std::size_t>(d.text, f.size);
      const std::size_t prefix =
          static_cast<std::size_t>(std::mismatch(raw, raw + most, part_.data(), part_.data() + most).first - raw);
      keep_shown(f.line, d.hash, d.tail, prefix, reinterpret_cast<const unsigned char*>(raw), f.size);
    }
    part_.clear();
  }
}

void OriginalLines::keep_shown(std::uint64_t line, std::uint64_t shown, unsigned shown_tail, std::size_t prefix,
                               const unsigned char* p, std::size_t n) {
  // (Past what the entry holds, or a line feed where it is not the line's
  // end, the listing goes the way that holds it whole.)
  if (line >= std::uint64_t{1} << 40 || n == 0 || p[n - 1] != '\n' || std::memchr(p, '\n', n - 1) != nullptr ||
      shown_bytes_.size() > 0xFFFFFFFFu - n) {
    held_ = true;
    return;
  }
  Shown s;
  s.shown = shown;
  s.shown_tail = shown_tail;
  s.line = line;
  s.prefix = std::min<std::size_t>(prefix, 0xFFFF);
  shown_at_.push_back(shown_bytes_.size());
  shown_bytes_.append(reinterpret_cast<const char*>(p), n);
  shown_list_.push_back(s);
}

void OriginalLines::keep_differing_bytes() {
  std::string kept;
  rests_at_.clear();
  std::size_t at = 0;
  for (std::size_t i = 0; i < shown_list_.size(); ++i) {
    const std::size_t end = shown_bytes_.find('\n', at) + 1;
    if (i % kRestsEvery == 0) rests_at_.push_back(static_cast<std::uint32_t>(kept.size()));
    kept.append(shown_bytes_, at + shown_list_[i].prefix, end - at - shown_list_[i].prefix);
    at = end;
  }
  shown_bytes_.swap(kept);
}

std::string_view OriginalLines::shown_rest(std::size_t s) const {
  const char* const bytes = shown_bytes_.data();
  const char* const end = bytes + shown_bytes_.size();
  const char* p = bytes + rests_at_[s / kRestsEvery];
  for (std::size_t i = s / kRestsEvery * kRestsEvery; i < s; ++i)
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) + 1;
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  return std::string_view(p, static_cast<std::size_t>(lf + 1 - p));
}

// --- the edited listing ------------------------------------------------------

EditedListing::EditedListing(Source& source, std::string start, const OriginalLines& original, KnownBlocks* known)
    : source_(source), start_(std::move(start)), original_(original), known_(known) {}

std::size_t EditedListing::read(unsigned char* dst, std::size_t size) {
  std::size_t n;
  if (start_at_ < start_.size()) {
    n = std::min(size, start_.size() - start_at_);
    std::memcpy(dst, start_.data() + start_at_, n);
    start_at_ += n;
    if (start_at_ == start_.size()) {
      start_.clear();
      start_.shrink_to_fit();
      start_at_ = 0;
    }
  } else {
    n = source_.read(dst, size);
  }
  if (n == 0) {
    splitter_.finish([this](const LineInfo& l) { take(l, carry_at_); });
    while (!pending_.empty()) decide();
    return 0;
  }
  feed_begin_ = dst;
  feed_end_ = dst + n;
  const std::uint64_t base = delivered_;
  delivered_ += n;
  const unsigned char* p = dst + splitter_.resume(dst, n, [this](const LineInfo& l) { take(l, carry_at_); });
  const unsigned char* end = dst + n;
  LineInfo line;
  while (p < end) {
    if (take_block(p, end, base + static_cast<std::uint64_t>(p - dst))) continue;
    const std::size_t size = LineSplitter::cut(p, static_cast<std::size_t>(end - p), line);
    if (size == 0) {
      carry_at_ = base + static_cast<std::uint64_t>(p - dst);
      splitter_.keep(p, static_cast<std::size_t>(end - p));
      break;
    }
    take(line, base + static_cast<std::uint64_t>(p - dst));
    p += size;
  }
  // The lines still waiting for their match keep their bytes: the reader's
  // window moves on.
  for (Pending& b : pending_)
    if (b.p != nullptr) {
      b.bytes.assign(reinterpret_cast<const char*>(b.p), b.size);
      b.p = nullptr;
    }
  return n;
}

void EditedListing::drain() {
  std::vector<unsigned char> buf(std::size_t{1} << 16);
  while (read(buf.data(), buf.size()) != 0) {
  }
}

void EditedListing::take(const LineInfo& l, std::uint64_t offset) {
  const std::uint64_t k = lines_++;
  if (k == 0) {
    // The line end of the first line is the listing's (Rebuild::first_line).
    crlf_ = l.size >= 2 && l.p[l.size - 1] == '\n' && l.p[l.size - 2] == '\r';
    first_line_.assign(reinterpret_cast<const char*>(l.p), l.size);
    return;
  }
  if (l.high) any_high_ = true;
  if ((l.high || original_.decoded_ascii()) && !original_.raw_differing().empty()) {
    in_raw_ += std::binary_search(original_.raw_differing().begin(), original_.raw_differing().end(), l.hash);
    in_decoded_ += std::binary_search(original_.decoded_differing().begin(), original_.decoded_differing().end(), l.hash);
  }
  Span line;
  line.line = k;
  line.count = 1;
  line.offset = offset;
  window_.push_back(line);
  // The line the match stands at, with none waiting: a copy at once.
  const std::vector<std::uint64_t>& a = original_.entries();
  if (pending_.empty() && at_ < a.size() && OriginalLines::hash(a[at_]) == l.hash) {
    ++decided_;
    misses_ = 0;
    next_search_ = 0;
    copy(at_, k, l.tail, l.size, l.text, l.p);
    ++at_;
    return;
  }
  Pending b;
  if (!spare_.empty()) {
    b = std::move(spare_.back());
    spare_.pop_back();
  }
  b.hash = l.hash;
  b.tail = l.tail;
  b.size = l.size;
  b.text = l.text;
  if (l.p >= feed_begin_ && l.p < feed_end_) {
    b.p = l.p;  // kept as bytes once this read is done, if still waiting
  } else {
    b.bytes.assign(reinterpret_cast<const char*>(l.p), l.size);  // the splitter's own, gone after this
    b.p = nullptr;
  }
  pending_.push_back(std::move(b));
  // The first waiting line goes once enough lines follow it to tell where
  // it belongs, or at once where it is the line the match stands at.
  while (!pending_.empty() && (pending_.size() > kConfirm ||
                               (at_ < a.size() && OriginalLines::hash(a[at_]) == pending_.front().hash)))
    decide();
}

bool EditedListing::take_block(const unsigned char*& p, const unsigned char* end, std::uint64_t offset) {
  constexpr std::uint64_t kBlock = OriginalLines::kBlock;
  if (!pending_.empty() || !crlf_ || lines_ == 0 || at_ == block_tried_ || (at_ - 1) % kBlock != 0 ||
      original_.decoded_ascii())
    return false;
  const std::size_t b = static_cast<std::size_t>((at_ - 1) / kBlock);
  if (b >= original_.blocks().size()) return false;
  const OriginalLines::Block& block = original_.blocks()[b];
  if (block.size == 0 || static_cast<std::size_t>(end - p) < block.size) return false;  // not all here: line by line
  if (known_ == nullptr || !known_->known_block(offset, at_)) {
    BytesHash h;
    h.add(p, block.size);
    if (h.end() != block.hash) {
      block_tried_ = at_;  // not again until the match moves on
      return false;
    }
  }
  // The original's lines as they stand: copies with the original's tails.
  Span span;
  span.line = lines_;
  span.count = kBlock;
  span.offset = offset;
  span.from = at_;
  span.decided = span.copy = true;
  span.passable = block.passable;
  window_.push_back(span);
  if (!segments_.empty() && segments_.back().copy && segments_.back().line + segments_.back().count == lines_ &&
      segments_.back().from + segments_.back().count == at_)
    segments_.back().count += kBlock;
  else
    segments_.push_back(Segment{lines_, kBlock, at_, true});
  lines_ += kBlock;
  decided_ += kBlock;
  at_ += kBlock;
  misses_ = 0;
  next_search_ = 0;
  any_high_ = any_high_ || block.high;
  in_raw_ += block.raw_in;
  in_decoded_ += block.decoded_in;
  p += block.size;
  return true;
}

std::int64_t EditedListing::search() const {
  const std::vector<std::uint64_t>& a = original_.entries();
  const std::size_t c = std::min<std::size_t>(pending_.size(), kConfirm);
  auto fits = [&](std::uint64_t q) {
    if (q + c > a.size()) return false;
    for (std::size_t j = 0; j < c; ++j)
      if (OriginalLines::hash(a[q + j]) != pending_[j].hash) return false;
    return true;
  };
  if (c == 0) return at_ + 1 < a.size() ? static_cast<std::int64_t>(at_ + 1) : at_ > 1 ? static_cast<std::int64_t>(at_ - 1) : -1;
  // The nearest place ahead, then a nearer one behind (at the same
  // distance, ahead is taken): each way in a row, on the first line's hash.
  const std::uint64_t first = pending_.front().hash;
  std::uint64_t ahead = 0;
  for (std::uint64_t d = 1; d <= kReach && at_ + d < a.size(); ++d)
    if (OriginalLines::hash(a[at_ + d]) == first && fits(at_ + d)) {
      ahead = d;
      break;
    }
  const std::uint64_t reach = ahead != 0 ? ahead - 1 : kReach;
  for (std::uint64_t d = 1; d <= reach && at_ > d; ++d)
    if (OriginalLines::hash(a[at_ - d]) == first && fits(at_ - d)) return static_cast<std::int64_t>(at_ - d);
  return ahead != 0 ? static_cast<std::int64_t>(at_ + ahead) : -1;
}

// Whether the first waiting line is one of its own that was put in or put
// in place of the line the match stands at: the lines after it go on from
// there, and it is not the line after (a line taken out).  Else a search
// might take it for a line farther on that the next few lines follow too,
// as in a song whose bars repeat.
bool EditedListing::put_in() const {
  const std::vector<std::uint64_t>& a = original_.entries();
  const std::size_t c = std::min<std::size_t>(pending_.size(), kConfirm);
  if (c < 2) return false;
  auto follow = [&](std::uint64_t q) {  // pending_ from its second on are a's from q on
    if (q + c - 1 > a.size()) return false;
    for (std::size_t j = 1; j < c; ++j)
      if (OriginalLines::hash(a[q + j - 1]) != pending_[j].hash) return false;
    return true;
  };
  if (at_ + 1 < a.size() && OriginalLines::hash(a[at_ + 1]) == pending_.front().hash && follow(at_ + 2)) return false;
  return follow(at_) || follow(at_ + 1);
}

void EditedListing::decide() {
  const Pending& b = pending_.front();
  const std::uint64_t k = decided_++;
  const std::vector<std::uint64_t>& a = original_.entries();
  std::int64_t q = -1;
  if (at_ < a.size() && OriginalLines::hash(a[at_]) == b.hash) {
    q = static_cast<std::int64_t>(at_);
    misses_ = 0;
    next_search_ = 0;
  } else if (put_in()) {
    misses_ = 0;
    next_search_ = 0;
  } else if (k >= next_search_) {
    q = search();
    if (q >= 0) {
      misses_ = 0;
    } else {
      misses_ = std::min<std::uint64_t>(misses_ + 1, 24);
      next_search_ = k + (std::uint64_t{1} << misses_);
    }
  }
  if (q >= 0) {
    copy(static_cast<std::uint64_t>(q), k, b.tail, b.size, b.text, b.p != nullptr ? b.p : reinterpret_cast<const unsigned char*>(b.bytes.data()));
    at_ = static_cast<std::uint64_t>(q) + 1;
  } else {
    own_line(b);
  }
  spare_.push_back(std::move(pending_.front()));
  pending_.pop_front();
}

void EditedListing::copy(std::uint64_t from, std::uint64_t k, unsigned tail, std::size_t size, std::size_t text,
                         const unsigned char* bytes) {
  if (!segments_.empty() && segments_.back().copy && segments_.back().line + segments_.back().count == k &&
      segments_.back().from + segments_.back().count == from)
    ++segments_.back().count;
  else
    segments_.push_back(Segment{k, 1, from, true});
  // The tail the original's line gives (without its CR in a listing of LF
  // line ends), else the line's own is kept.
  const unsigned at = OriginalLines::tail(original_.entries()[static_cast<std::size_t>(from)]);
  const unsigned expected = crlf_ ? at : at & ~kTailCr;
  if (tail != expected || !regular(tail)) {
    Tail t{k, tail, tails_.size(), 0};
    if (!regular(tail)) {
      t.size = size - text;
      tails_.append(reinterpret_cast<const char*>(bytes) + text, t.size);
    }
    tail_list_.push_back(t);
  }
  if (Span* r = window_line(k)) {
    r->decided = r->copy = true;
    r->from = from;
    // The rebuild reads the same line where the text and its spaces are
    // the same and the line ends where the original's did (a bare line feed
    // ends a line of a CR LF listing too).
    r->passable = regular(at) && (at & kTailLf) != 0 && (at & kTailCr) != 0 && regular(tail) && (tail & kTailLf) != 0 &&
                  (tail & kTailSpaces) == (at & kTailSpaces) && (crlf_ || (tail & kTailCr) == 0);
  }
}

void EditedListing::own_line(const Pending& b) {
  const std::uint64_t k = decided_ - 1;
  if (!segments_.empty() && !segments_.back().copy && segments_.back().line + segments_.back().count == k)
    ++segments_.back().count;
  else
    segments_.push_back(Segment{k, 1, own_hashes_.size(), false});
  own_hashes_.push_back(b.hash);
  own_at_.push_back(own_bytes_.size());
  own_bytes_.append(b.p != nullptr ? reinterpret_cast<const char*>(b.p) : b.bytes.data(), b.size);
  if (Span* r = window_line(k)) r->decided = true;
}

EditedListing::Span* EditedListing::window_line(std::uint64_t index) {
  // The lines decided are the last few read: from the back.
  for (std::size_t i = window_.size(); i > window_head_; --i) {
    Span& s = window_[i - 1];
    if (s.line <= index) return index - s.line < s.count ? &s : nullptr;
  }
  return nullptr;
}

const EditedListing::Span* EditedListing::span(std::uint64_t index, std::uint64_t keep_from) {
  while (window_head_ < window_.size() && window_[window_head_].line + window_[window_head_].count <= keep_from)
    ++window_head_;
  if (window_head_ >= 4096 && window_head_ * 2 >= window_.size()) {
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(window_head_));
    window_head_ = 0;
  }
  // Mostly the first, or one of the first few.
  for (std::size_t i = window_head_; i < window_.size(); ++i) {
    const Span& s = window_[i];
    if (s.line > index) return nullptr;
    if (index - s.line < s.count) return &s;
  }
  return nullptr;
}

bool EditedListing::end_of(const Span& span, std::uint64_t& offset) const {
  const Span* next = &span + 1;
  if (next < window_.data() + window_.size()) {
    offset = next->offset;
    return true;
  }
  return false;  // (the last span's end is known once the next is read)
}

bool EditedListing::own(std::uint64_t index) {
  while (decided_ <= index && !pending_.empty()) decide();
  if (index == 0 || index >= decided_) return false;
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), index,
                                   [](std::uint64_t i, const Segment& s) { return i < s.line; });
  return it != segments_.begin() && !std::prev(it)->copy;
}

std::uint64_t EditedListing::hash(std::uint64_t index) const {
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), index,
                                   [](std::uint64_t i, const Segment& s) { return i < s.line; });
  const Segment& s = *std::prev(it);
  const std::uint64_t j = s.from + (index - s.line);
  return s.copy ? OriginalLines::hash(original_.entries()[static_cast<std::size_t>(j)])
                : own_hashes_[static_cast<std::size_t>(j)];
}

std::string EditedListing::text(std::string_view first) const {
  std::vector<std::size_t> begin;  // of the original's lines, and its end
  for (std::size_t at = 0; at < first.size();) {
    begin.push_back(at);
    const std::size_t lf = first.find('\n', at);
    at = lf == std::string_view::npos ? first.size() : lf + 1;
  }
  begin.push_back(first.size());
  std::string out = first_line_;
  std::size_t next_tail = 0;
  for (const Segment& s : segments_) {
    for (std::uint64_t j = 0; j < s.count; ++j) {
      const std::uint64_t k = s.line + j;
      if (!s.copy) {
        const std::size_t i = static_cast<std::size_t>(s.from + j);
        const std::size_t e = i + 1 < own_at_.size() ? own_at_[i + 1] : own_bytes_.size();
        out.append(own_bytes_, own_at_[i], e - own_at_[i]);
        continue;
      }
      const std::size_t q = static_cast<std::size_t>(s.from + j);
      const LineInfo a = describe(reinterpret_cast<const unsigned char*>(first.data() + begin[q]), begin[q + 1] - begin[q]);
      out.append(first.substr(begin[q], a.text));
      while (next_tail < tail_list_.size() && tail_list_[next_tail].line < k) ++next_tail;
      if (next_tail < tail_list_.size() && tail_list_[next_tail].line == k) {
        const Tail& t = tail_list_[next_tail];
        if (!regular(t.code)) {
          out.append(tails_, t.at, t.size);
        } else {
          out.append(t.code & kTailSpaces, ' ');
          if ((t.code & kTailCr) != 0) out += '\r';
          if ((t.code & kTailLf) != 0) out += '\n';
        }
      } else {
        // The original's own tail, without its CR in a listing of LF line ends.
        std::string_view tail = first.substr(begin[q] + a.text, a.size - a.text);
        if (!crlf_ && tail.size() >= 2 && tail[tail.size() - 2] == '\r') {
          out.append(tail.substr(0, tail.size() - 2));
          out += '\n';
        } else {
          out.append(tail);
        }
      }
    }
  }
  return out;
}

}  // namespace trovink::rebuild::like
