#include "listing/pump.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "io/files.h"
#include "listing/listing_lines.h"
#include "listing/scan16.h"

namespace trovink::listing {

namespace {

using Byte = Pump::Byte;
using texts::Decoder;

// How many bytes of the lines before the current one stay in the input
// buffer, for the decoder to read again (Pump::catch_up).
constexpr std::size_t kHistory = 8192;

// How many bytes of a line tell whether it is an event line without a text.
constexpr std::size_t kPlainLook = 64;

// With pictures: whether the line at `p` may go out in steps, as it is: an
// event line that holds no text (so no line end of the file's own and no
// text that the decoder must follow).  Where too few of its bytes are there
// to tell, it goes to the decoder.
bool plain_line(const Byte* p, const Byte* end, bool at_end) {
  const auto k = std::min(kPlainLook, static_cast<std::size_t>(end - p));
  const auto* lf = static_cast<const Byte*>(std::memchr(p, '\n', k));
  std::size_t n = k;
  if (lf != nullptr) {
    n = static_cast<std::size_t>(lf - p);
    if (n != 0 && p[n - 1] == '\r') --n;
  } else if (k < kPlainLook && !at_end) {
    return false;
  }
  return is_event_start_without_text(p, n);
}

// The last byte c in [s, s + n), eight bytes a step.
const Byte* last_of(const Byte* p, Byte c, std::size_t n) {
  const std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const std::uint64_t pattern = ones * c;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    const std::uint64_t x = w ^ pattern;
    if (((x - ones) & ~x & high) != 0) break;  // one of the eight may be c
    n -= 8;
  }
  while (n != 0)
    if (p[--n] == c) return p + n;
  return nullptr;
}

// The length of the line [p, lf) without the CR before its line feed.
std::size_t without_cr(const Byte* p, const Byte* lf) {
  auto n = static_cast<std::size_t>(lf - p);
  if (n != 0 && p[n - 1] == '\r') --n;
  return n;
}

// Whether the line [p, p + n) is read the same whatever came before it:
// mostly a meta event's line with a lyric, "        0 meta ".
bool fresh_line(const Byte* p, std::size_t n) {
  if (n > 15 && std::memcmp(p, "        ", 8) == 0 && p[8] >= '0' && p[8] <= '9' && std::memcmp(p + 9, " meta ", 6) == 0)
    return true;
  return is_event_start(p, n);
}

}  // namespace

Pump::Pump(Sink& out, std::size_t size, texts::Texts texts, bool sixteen, bool pictures)
    : out_(out),
      size_(std::max<std::size_t>(size, 16)),
      in_(size_ + kHistory),
      buf_(size_ + kSlack),
      o_(buf_.data()),
      dec_(texts, sixteen, pictures),
      pictures_(pictures) {}

void Pump::begin() {
  dec_.reset();
  have_ = pos_ = scanned_ = written_ = seen_ = 0;
  current_ = history_ = Known{};
  slow_ = true;
  check_start_ = false;
  mode_known_ = lf_only_ = false;
}

Pump::Byte* Pump::space(std::size_t& n) {
  if (in_.size() - have_ < size_ / 2) in_.resize(std::max(2 * in_.size(), have_ + size_));
  n = std::min(size_, in_.size() - have_);
  return in_.data() + have_;
}

void Pump::commit(std::size_t n) {
  have_ += n;
  pos_ = lines(pos_, false);
  compact();
}

void Pump::push(const Byte* p, std::size_t n) {
  while (n != 0) {
    std::size_t k;
    Byte* dst = space(k);
    k = std::min(k, n);
    std::memcpy(dst, p, k);
    commit(k);
    p += k;
    n -= k;
  }
}

void Pump::end() {
  pos_ = lines(pos_, true);
  room(Decoder::room(0));
  o_ = dec_.finish(o_);
}

void Pump::flush() {
  const auto n = static_cast<std::size_t>(o_ - buf_.data());
  if (n != 0 && !out_.write(buf_.data(), n)) throw WriteFailed{};
  o_ = buf_.data();
}

void Pump::room(std::size_t n) {
  if (static_cast<std::size_t>(buf_.data() + buf_.size() - o_) >= n) return;
  flush();
  if (buf_.size() < n) {
    buf_.resize(n + kSlack);
    o_ = buf_.data();
  }
}

// The start of the line that holds the byte at `at`.  `known` is where the
// last look stood and what it found: only the bytes since are read (a line
// of any length is read once, not once for every read of the input that
// ends inside it).
std::size_t Pump::line_start(Known& known, std::size_t at) const {
  if (at >= known.at) {
    const Byte* lf = last_of(in_.data() + known.at, '\n', at - known.at);
    if (lf != nullptr) known.start = static_cast<std::size_t>(lf - in_.data()) + 1;
    known.at = at;
  } else if (at < known.start) {
    const Byte* lf = at == 0 ? nullptr : last_of(in_.data(), '\n', at);
    known.start = lf == nullptr ? 0 : static_cast<std::size_t>(lf - in_.data()) + 1;
    known.at = at;
  }
  return known.start;
}

// The bytes before `from` were dropped; `from` starts a line.
void Pump::drop(Known& known, std::size_t from) {
  if (known.at < from)
    known = Known{};
  else
    known = Known{known.at - from, known.start - from};
}

// Keeps the current line and kHistory bytes of lines before it; the rest
// of the buffer is done with.  The decoder first reads what it has not of
// the lines that go.
void Pump::compact() {
  const std::size_t current = slow_ ? pos_ : line_start(current_, pos_);
  const std::size_t from = current > kHistory ? line_start(history_, current - kHistory) : 0;
  if (from == 0) return;
  if (seen_ < from) catch_up(in_.data() + from);
  std::memmove(in_.data(), in_.data() + from, have_ - from);
  have_ -= from;
  pos_ -= from;
  seen_ -= from;
  drop(current_, from);
  drop(history_, from);
}

namespace {

// The last "{@" in [p, p + n): where a text's tag ({@LATIN}, {@JP}) may
// stand.
const Byte* last_tag(const Byte* p, std::size_t n) {
  while (n >= 2) {
    const Byte* const b = last_of(p, '{', n - 1);
    if (b == nullptr) return nullptr;
    if (b[1] == '@') return b;
    n = static_cast<std::size_t>(b - p);
  }
  return nullptr;
}

}  // namespace

// Whether the lines passed over before `line` hold a tag.
bool Pump::tag_before(const Byte* line) const {
  const Byte* const floor = in_.data() + seen_;
  for (const Byte* b = floor; b < line; ++b) {
    b = static_cast<const Byte*>(std::memchr(b, '{', static_cast<std::size_t>(line - b)));
    if (b == nullptr) return false;
    if (b + 1 < line && b[1] == '@') return true;
  }
  return false;
}

// Before the decoder reads the line at `line` (or the bytes before it are
// dropped): the lines passed over since the last it read, from the last
// event line among them (where the decoder is right again whatever came
// before), read for the state they leave.  A tagged text decides the texts
// of its track after it, though its bytes are all below 0x80: the lines are
// read from the last event line at or before the last tag among them.
void Pump::catch_up(const Byte* line) {
  const Byte* const floor = in_.data() + seen_;
  if (floor >= line) return;
  const Byte* from = floor;
  const Byte* q = line;
  if (const Byte* const tag = tag_before(line) ? last_tag(floor, static_cast<std::size_t>(line - floor)) : nullptr;
      tag != nullptr)
    q = static_cast<const Byte*>(std::memchr(tag, '\n', static_cast<std::size_t>(line - tag))) + 1;
  while (q > floor) {
    const Byte* const lf = q - 1;
    const Byte* const before = last_of(floor, '\n', static_cast<std::size_t>(lf - floor));
    const Byte* const s = before == nullptr ? floor : before + 1;
    if (is_event_start(s, without_cr(s, lf))) {
      from = s;
      break;
    }
    q = s;
  }
  replay(from, line);
  seen_ = static_cast<std::size_t>(line - in_.data());
}

// The whole lines in [from, to) to the decoder, for their state alone.
void Pump::replay(const Byte* from, const Byte* to) {
  for (const Byte* r = from; r < to;) {
    const auto* lf = static_cast<const Byte*>(std::memchr(r, '\n', static_cast<std::size_t>(to - r)));
    dec_.skip(r, without_cr(r, lf));
    r = lf + 1;
  }
}

// Decodes the lines from `pos` on; returns where the bytes start that must
// wait for more input (the end of the input when `at_end`).
std::size_t Pump::lines(std::size_t pos, const bool at_end) {
  const Byte* const base = in_.data();
  const Byte* p = base + pos;
  const Byte* const end = base + have_;
  for (;;) {
    if (check_start_) {
      if (p == end) return static_cast<std::size_t>(p - base);
      slow_ = pictures_ ? !plain_line(p, end, at_end) : *p != ' ';
      check_start_ = false;
    }
    if (slow_) {
      if (p == end && at_end) return static_cast<std::size_t>(p - base);
      const auto* lf = static_cast<const Byte*>(std::memchr(p + scanned_, '\n', static_cast<std::size_t>(end - p) - scanned_));
      if (lf == nullptr) {
        if (!at_end) {
          scanned_ = static_cast<std::size_t>(end - p);
          return static_cast<std::size_t>(p - base);
        }
        lf = end;
      }
      scanned_ = 0;
      if (!mode_known_ && lf != end) {
        mode_known_ = true;
        lf_only_ = lf == p || lf[-1] != '\r';
      }
      const auto n = lf == end ? static_cast<std::size_t>(end - p) : without_cr(p, lf);
      if (!fresh_line(p, n) || tag_before(p)) catch_up(p);
      room(Decoder::room(n));
      o_ = dec_.line(p, n, lf != end, o_, written_);
      written_ = 0;
      if (static_cast<std::size_t>(o_ - buf_.data()) >= size_) flush();
      p = lf == end ? end : lf + 1;
      seen_ = static_cast<std::size_t>(p - base);
      slow_ = dec_.text_open();
      check_start_ = !slow_;
      continue;
    }
    char* o = o_;
    char* const limit = out_limit();
    // Held here: the stores through o might change any member.
    [[maybe_unused]] const bool pictures = pictures_, lf_only = lf_only_;
    // Where the steps stop: at a byte of 0x80 or above, at the start of a
    // line that does not begin with a space, or short of the end.
    enum { none, high, start } stop = none;
    // Bytes below 0x80 go out in steps of sixteen, a CR LF as LF, with no
    // branch on where the CR stands.  A step stops at a byte of 0x80 or
    // above, at a second CR LF among its bytes, and at a line feed (after a
    // CR or not) whose next line does not begin with a space.  The steps
    // read up to 32 bytes ahead.
#if TROVINK_SCAN16
    using namespace scan16;
    const V cr_bytes = splat('\r');
    const V lf_bytes = splat('\n');
    const V spaces = splat(' ');
    // With pictures of control characters: a step stops at a byte below
    // 0x20 but tab, at DEL, at a byte of 0x80 or above (all of them below
    // 0x20 as signed bytes), so at every line end too; after one the steps
    // go on only over a line that plain_line passes.  Any other control
    // character, and the line that holds it, is the decoder's to show.
    const V tabs = splat('\t');
    const V dels = splat(0x7F);
    while (pictures && end - p >= 33) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const V v = load(p);
      const V controls = but_not(eq(v, tabs), less(v, spaces));
      const unsigned stops = mask(either(controls, eq(v, dels)));
      store(o, v);
      if (stops == 0) [[likely]] {
        o += 16;
        p += 16;
        continue;
      }
      const int i = std::countr_zero(stops);
      p += i;
      o += i;
      if (*p == '\r' && p[1] == '\n') ++p;
      if (*p != '\n') {
        stop = high;
        break;
      }
      *o++ = '\n';
      ++p;
      if (!plain_line(p, end, at_end)) {
        stop = start;
        break;
      }
    }
    // A listing with LF line ends: the LFs stay as they are, and a step
    // stops at one whose next line does not begin with a space, and at a CR
    // (the one before an LF goes).
    while (!pictures && lf_only && end - p >= 33) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const V v = load(p);
      const V odd_lf = but_not(eq(load(p + 1), spaces), eq(v, lf_bytes));
      const unsigned stops = mask(either(either(v, odd_lf), eq(v, cr_bytes)));
      store(o, v);
      if (stops == 0) [[likely]] {
        o += 16;
        p += 16;
        continue;
      }
      const int i = std::countr_zero(stops);
      p += i;
      o += i;
      if (*p >= 0x80) {
        stop = high;
        break;
      }
      if (*p == '\r') {
        if (p[1] != '\n') {  // a CR of a text
          *o++ = '\r';
          ++p;
          continue;
        }
        ++p;  // the CR before a line end goes
        if (p[1] == ' ') {
          *o++ = '\n';
          ++p;
          continue;
        }
      }
      *o++ = '\n';  // an LF before a line that does not begin with a space
      ++p;
      stop = start;
      break;
    }
    // CR LF line ends: the sixteen are stored, then the fifteen after the
    // CR once more from the CR's place (past the sixteen when there is
    // none).  A line feed without its CR ends a line all the same.
    while (!pictures && !lf_only && end - p >= 33) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const V v = load(p);
      const V next = load(p + 1);
      const V crlf_bytes = both(eq(v, cr_bytes), eq(next, lf_bytes));
      // A byte of 0x80 or above, or a line feed before a line that does
      // not begin with a space.
      const V odd_lf = but_not(eq(next, spaces), eq(v, lf_bytes));
      const unsigned stops = mask(either(v, odd_lf));
      const unsigned crlf = mask(crlf_bytes);
      store(o, v);
      if ((stops | (crlf & (crlf - 1))) == 0) [[likely]] {
        const int cr = std::countr_zero(crlf | 0x10000u);  // 16 when there is none
        store(o + cr, load(p + cr + 1));
        o += 15 + (cr >> 4);
        p += 16;
        continue;
      }
      const int i = std::countr_zero(stops | crlf);
      p += i;
      o += i;
      if (*p >= 0x80) {
        stop = high;
        break;
      }
      if (*p == '\n') {
        *o++ = '\n';
        ++p;
        stop = start;
        break;
      }
      ++p;  // the CR of a CR LF
    }
#endif
    // One byte at a time: short of the end, and where there are no steps.
    while (stop == none && p != end && (at_end || end - p >= 33)) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const Byte c = *p;
      if (c >= 0x80) {
        stop = high;
      } else if (pictures && (c < 0x20 || c == 0x7F) && c != '\t') {
        if (c == '\r' && end - p > 1 && p[1] == '\n') ++p;
        if (*p != '\n') {
          stop = high;
        } else {
          *o++ = '\n';
          ++p;
          if (p != end && !plain_line(p, end, at_end)) stop = start;
        }
      } else if (c == '\r' && end - p > 1 && p[1] == '\n') {
        *o++ = '\n';
        p += 2;
        if (p != end && *p != ' ') stop = start;
      } else if (c == '\n') {
        *o++ = '\n';
        ++p;
        if (p != end && *p != ' ') stop = start;
      } else {
        *o++ = static_cast<char>(c);
        ++p;
      }
    }
    o_ = o;
    if (stop == none) {
      // The end of what there is, or short of it.
      if (!at_end || p == end) return static_cast<std::size_t>(p - base);
      continue;
    }
    // The decoder reads the line from its start; a byte of 0x80 or above
    // may stand after bytes already written.
    const auto at = static_cast<std::size_t>(p - base);
    const std::size_t begin = stop == high ? line_start(current_, at) : at;
    written_ = at - begin;
    p = base + begin;
    slow_ = true;
  }
}

bool PumpSink::write(const char* data, std::size_t size) {
  try {
    pump_.push(reinterpret_cast<const Byte*>(data), size);
    return true;
  } catch (const WriteFailed&) {
    failed = true;
    return false;
  }
}

}  // namespace trovink::listing
