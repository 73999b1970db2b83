#include "filter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trovink::utf8 {

namespace {

using Byte = unsigned char;

struct WriteFailed {};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// Eight bytes as an integer, the first in the lowest byte.
std::uint64_t load8(const Byte* p) {
  std::uint64_t v;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    v = 0;
    for (int k = 0; k < 8; ++k) v |= std::uint64_t{p[k]} << (8 * k);
  }
  return v;
}

// Stores the eight bytes of v at p, the lowest first.
void store8(char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<char>(v >> (8 * k));
  }
}

// The top bit of each byte of w that equals c.  (Exact: no carry runs from
// one byte into the next.)
std::uint64_t equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}

// The output buffer has this many bytes beyond its size, so that the stores
// of a step (at most 32 bytes from the position) need only the position to
// be short of the size.
constexpr std::size_t kSlack = 32;

class Filter {
 public:
  Filter(Output& out, std::size_t size) : out_(out), in_(size), buf_(size + kSlack), o_(buf_.data()) {}
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // Decodes one input to its end (or its read error).
  void input(Source& source);
  // Hands everything decoded so far to the output.
  void flush() {
    const auto n = static_cast<std::size_t>(o_ - buf_.data());
    if (n != 0 && !out_.write(buf_.data(), n)) throw WriteFailed{};
    o_ = buf_.data();
  }

 private:
  const Byte* lines(const Byte* p, const Byte* end, bool at_end);
  const Byte* tail(const Byte* p, const Byte* end, bool at_end);
  // Room for n more bytes of output, growing the buffer when it is smaller.
  void room(std::size_t n) {
    if (static_cast<std::size_t>(buf_.data() + buf_.size() - o_) >= n) return;
    flush();
    if (buf_.size() < n) {
      buf_.resize(n + kSlack);
      o_ = buf_.data();
    }
  }
  char* out_limit() { return buf_.data() + (buf_.size() - kSlack); }

  Output& out_;
  std::vector<Byte> in_;
  std::vector<char> buf_;
  char* o_;
  // How many bytes of a line that waits for its end, from its first byte of
  // 0x80 or above, are known to hold no line feed.
  std::size_t scanned_ = 0;
};

void Filter::input(Source& source) {
  std::size_t have = 0;  // bytes at the front of in_ waiting to be decoded
  bool at_end = false;
  scanned_ = 0;
  for (;;) {
    if (have == in_.size()) in_.resize(2 * in_.size());  // one line's bytes fill it
    const std::size_t n = source.read(in_.data() + have, in_.size() - have);
    if (n == 0) at_end = true;
    have += n;
    const Byte* const begin = in_.data();
    const Byte* const rest = lines(begin, begin + have, at_end);
    if (at_end) return;
    have = static_cast<std::size_t>(begin + have - rest);
    std::memmove(in_.data(), rest, have);
  }
}

// Decodes the lines in [p, end); returns where the bytes start that must
// wait for more input (`end` when `at_end`).
const Byte* Filter::lines(const Byte* p, const Byte* const end, const bool at_end) {
  for (;;) {
    char* o = o_;
    char* const limit = out_limit();
    bool high = false;
    // Bytes below 0x80 go out in steps, a CR LF as LF, with no branch on
    // where the CR stands: sixteen at a time where the processor has SSE2
    // (every x86-64), then eight at a time.  A step stops at a byte of 0x80
    // or above and at a second CR LF among its bytes.
#if defined(__SSE2__)
    // The sixteen are stored, then the fifteen after the CR once more from
    // the CR's place (past the sixteen when there is none); so the step reads
    // up to 32 bytes ahead.
    const __m128i cr_bytes = _mm_set1_epi8('\r');
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    while (end - p >= 33) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      const unsigned high_bytes = static_cast<unsigned>(_mm_movemask_epi8(v));
      const unsigned crlf = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(v, cr_bytes), _mm_cmpeq_epi8(next, lf_bytes))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if ((high_bytes | (crlf & (crlf - 1))) == 0) [[likely]] {
        const int cr = std::countr_zero(crlf | 0x10000u);  // 16 when there is none
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + cr),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + cr + 1)));
        o += 15 + (cr >> 4);
        p += 16;
        continue;
      }
      const int i = std::countr_zero(high_bytes | crlf);
      p += i;
      o += i;
      if (*p >= 0x80) break;  // the eight-byte step stops at it at once
      ++p;                    // the CR of a CR LF
    }
#endif
    // Eight at a time: the bytes after the CR move down by one.  The ninth
    // byte tells whether a CR in the eighth place ends a line.
    while (end - p >= 9) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const std::uint64_t w = load8(p);
      const std::uint64_t crlf = equal(w, '\r') & equal(load8(p + 1), '\n');
      const std::uint64_t high_bytes = w & kHigh;
      if ((high_bytes | (crlf & (crlf - 1))) == 0) [[likely]] {
        const std::uint64_t before = (crlf >> 7) - 1;  // the bytes before the CR; all eight when none
        store8(o, (w & before) | (w >> 8 & ~before));
        o += 8 - (crlf != 0);
        p += 8;
        continue;
      }
      const int i = std::countr_zero(high_bytes | crlf) >> 3;
      store8(o, w);
      p += i;
      o += i;
      if (*p >= 0x80) {
        high = true;
        break;
      }
      ++p;  // the CR of a CR LF
    }
    if (!high) {
      // Fewer than nine bytes are left: they wait for more input, or at the
      // end go out one by one.
      o_ = o;
      if (!at_end) return p;
      if (o >= limit) flush();
      o = o_;
      while (p != end && *p < 0x80) {
        if (*p == '\r' && end - p > 1 && p[1] == '\n') ++p;
        *o++ = static_cast<char>(*p++);
      }
      o_ = o;
      if (p == end) return p;
    }
    o_ = o;
    const Byte* const next = tail(p, end, at_end);
    if (next == nullptr) return p;
    p = next;
  }
}

// The rest of a line from its first byte of 0x80 or above, at p: decoded as
// a whole once its end is in the buffer.  Returns the start of the next line,
// or nullptr while the line's end is not there yet.
const Byte* Filter::tail(const Byte* p, const Byte* const end, const bool at_end) {
  const std::size_t unscanned = static_cast<std::size_t>(end - p) - scanned_;
  const auto* lf = static_cast<const Byte*>(std::memchr(p + scanned_, '\n', unscanned));
  if (lf == nullptr) {
    if (!at_end) {
      scanned_ = static_cast<std::size_t>(end - p);
      return nullptr;
    }
    lf = end;
  }
  scanned_ = 0;
  // *p is not a CR, so a CR before the line feed stands after p.
  const Byte* const text_end = lf != end && lf[-1] == '\r' ? lf - 1 : lf;
  room(kMaxGrowth * static_cast<std::size_t>(text_end - p) + 1);
  o_ = decode_line(p, text_end, o_);
  if (lf == end) return end;
  *o_++ = '\n';
  return lf + 1;
}

void message(Output& err, const std::string& what, const std::string& reason) {
  std::string text = "trovink-utf8: " + what;
  if (!reason.empty()) text += ": " + reason;
  text += '\n';
  err.write(text.data(), text.size());  // nothing more to do if this fails
}

}  // namespace

int run(int argc, const char* const* argv, Files& files, Output& out, Output& err, std::size_t buffer_size) {
  Filter filter(out, std::max<std::size_t>(buffer_size, 16));
  std::vector<std::string> names(argv + std::min(argc, 1), argv + argc);
  if (names.empty()) names.emplace_back("-");
  int code = 0;
  try {
    for (const std::string& name : names) {
      std::string reason;
      const std::unique_ptr<Source> source = files.open(name, reason);
      if (source != nullptr) {
        filter.input(*source);
        reason = source->error();
        if (reason.empty()) continue;
      }
      // What came before the failure goes out first.
      filter.flush();
      message(err, name, reason.empty() ? "can't open" : reason);
      code = 1;
    }
    filter.flush();
  } catch (const WriteFailed&) {
    message(err, "write error", out.error());
    return 1;
  }
  return code;
}

}  // namespace trovink::utf8
