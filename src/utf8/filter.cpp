#include "utf8/filter.h"
#include "utf8/command_line.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "io/files.h"
#include "listing/listing_lines.h"
#include "listing/texts.h"
#include "trovink.h"
#include "utf8/song_run.h"
#include "utf8/peeked.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trovink::utf8 {


namespace {

using Byte = unsigned char;
using texts::Decoder;


// The output buffer has this many bytes beyond its size, so that the stores
// of a step (at most 32 bytes from the position) need only the position to
// be short of the size.
constexpr std::size_t kSlack = 32;

// How many bytes of the lines before the current one stay in the input
// buffer: the decoder may have to read them again (catch_up).
constexpr std::size_t kHistory = 8192;

constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);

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
  return listing::is_event_start_without_text(p, n);
}

// A buffer of bytes that grows without setting its new bytes: a line of
// many MiB takes the memory of its bytes, not of the capacity kept beyond
// them (pages never written are never given), and where the system can
// move the pages (glibc's realloc of a large block), growing copies none.
template <typename T>
class Bytes {
 public:
  explicit Bytes(std::size_t n) { resize(n); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { std::free(data_); }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Keeps the first min(n, size()) bytes.
  void resize(std::size_t n) {
    void* p = std::realloc(data_, n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc{};
    data_ = static_cast<T*>(p);
    size_ = n;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// The lines of one input after another, decoded.  Most lines of a listing
// are events whose bytes are all below 0x80: they come out as they are, a
// CR LF as LF, sixteen bytes a step, without a look at what the line is.
// The decoder reads only the lines that need it: one with a byte of 0x80 or
// above, one that does not begin with a space (a header line, a track's
// header or end, the rest of a broken event, a chunk identifier), the lines
// of a text that runs on, and, before such a line, the lines that were
// passed over since the last event line (catch_up), which tell it where a
// text or a broken event stands.  A listing whose first line ends in an LF
// alone (an editor changed its line ends) is stepped over by its LFs.
class Filter {
 public:
  Filter(Sink& out, std::size_t size, texts::Texts texts, bool sixteen, bool pictures)
      : out_(out),
        size_(size),
        in_(size + kHistory),
        buf_(size + kSlack),
        o_(buf_.data()),
        dec_(texts, sixteen, pictures),
        pictures_(pictures) {}
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // A new input.
  void begin() {
    dec_.reset();
    have_ = pos_ = scanned_ = written_ = 0;
    current_ = history_ = Known{};
    seen_ = 0;
    slow_ = true;
    check_start_ = false;
    mode_known_ = lf_only_ = false;
  }
  // Where the input's next bytes go, and how many fit there.
  Byte* space(std::size_t& n) {
    if (in_.size() - have_ < size_ / 2) in_.resize(std::max(2 * in_.size(), have_ + size_));
    n = std::min(size_, in_.size() - have_);
    return in_.data() + have_;
  }
  // That many bytes were put there.
  void commit(std::size_t n) {
    have_ += n;
    pos_ = lines(pos_, false);
    compact();
  }
  void push(const Byte* p, std::size_t n) {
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
  // The input's end.
  void end() {
    pos_ = lines(pos_, true);
    room(Decoder::room(0));
    o_ = dec_.finish(o_);
  }
  // Hands everything decoded so far to the output.
  void flush() {
    const auto n = static_cast<std::size_t>(o_ - buf_.data());
    if (n != 0 && !out_.write(buf_.data(), n)) throw WriteFailed{};
    o_ = buf_.data();
  }

 private:
  std::size_t lines(std::size_t pos, bool at_end);
  void catch_up(const Byte* line, std::size_t n);
  void compact();
  // The start of the line that holds the byte at `at`.
  // `known` is where the last look stood and what it found: only the
  // bytes since are read (a line of any length is read once, not once for
  // every read of the input that ends inside it).
  struct Known {
    std::size_t at = 0, start = 0;  // no line feed in [start, at)
  };
  std::size_t line_start(Known& known, std::size_t at) const {
    if (at >= known.at) {
      const void* lf = memrchr(in_.data() + known.at, '\n', at - known.at);
      if (lf != nullptr) known.start = static_cast<std::size_t>(static_cast<const Byte*>(lf) - in_.data()) + 1;
      known.at = at;
    } else if (at < known.start) {
      const void* lf = at == 0 ? nullptr : memrchr(in_.data(), '\n', at);
      known.start = lf == nullptr ? 0 : static_cast<std::size_t>(static_cast<const Byte*>(lf) - in_.data()) + 1;
      known.at = at;
    }
    return known.start;
  }
  // The bytes before `from` were dropped; `from` starts a line.
  static void drop(Known& known, std::size_t from) {
    if (known.at < from)
      known = Known{};
    else
      known = Known{known.at - from, known.start - from};
  }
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

  // The last byte c in [s, s + n), eight bytes a step.
  static const void* memrchr(const void* s, int c, std::size_t n) {
    const auto* p = static_cast<const Byte*>(s);
    const std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    const std::uint64_t pattern = ones * static_cast<Byte>(c);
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

  Sink& out_;
  std::size_t size_;
  Bytes<Byte> in_;
  Bytes<char> buf_;
  char* o_;
  Decoder dec_;
  const bool pictures_;      // control characters as their pictures
  std::size_t have_ = 0;     // bytes in in_
  std::size_t pos_ = 0;      // where decoding goes on
  std::size_t seen_ = 0;     // the start of the line after the last one the decoder read (kUnseen: not in in_)
  std::size_t scanned_ = 0;  // bytes of the line at pos_ known to hold no line feed (slow_)
  std::size_t written_ = 0;  // bytes of the line at pos_ already written (slow_)
  Known current_;            // the line that decoding stands in
  Known history_;            // the first line of the history kept
  bool slow_ = true;         // the line at pos_ goes through the decoder
  bool check_start_ = false; // its first byte decides that
  bool mode_known_ = false;  // the first line end was seen:
  bool lf_only_ = false;     // an LF alone, not CR LF
};

// Keeps the current line and kHistory bytes of lines before it; the rest
// of the buffer is done with.
void Filter::compact() {
  const std::size_t current = slow_ ? pos_ : line_start(current_, pos_);
  const std::size_t from = current > kHistory ? line_start(history_, current - kHistory) : 0;
  if (from == 0) return;
  std::memmove(in_.data(), in_.data() + from, have_ - from);
  have_ -= from;
  pos_ -= from;
  drop(current_, from);
  drop(history_, from);
  seen_ = seen_ == kUnseen || seen_ < from ? kUnseen : seen_ - from;
}

// Before the decoder reads the line at `line`: the lines since the last it
// read, from the last event line among them (where the decoder is right
// again whatever came before), read for the state they leave.
void Filter::catch_up(const Byte* line, std::size_t n) {
  const Byte* const base = in_.data();
  if (seen_ != kUnseen && base + seen_ == line) return;
  // Mostly a meta event's line with a lyric: "        0 meta ".
  if (n > 15 && std::memcmp(line, "        ", 8) == 0 && line[8] >= '0' && line[8] <= '9' &&
      std::memcmp(line + 9, " meta ", 6) == 0)
    return;
  if (listing::is_event_start(line, n)) return;
  const Byte* const floor = seen_ == kUnseen ? base : base + seen_;
  const Byte* from = floor;
  for (const Byte* q = line; q > floor;) {
    const Byte* const lf = q - 1;
    const void* before = memrchr(floor, '\n', static_cast<std::size_t>(lf - floor));
    const Byte* const s = before == nullptr ? floor : static_cast<const Byte*>(before) + 1;
    std::size_t len = static_cast<std::size_t>(lf - s);
    if (len != 0 && s[len - 1] == '\r') --len;
    if (listing::is_event_start(s, len) || static_cast<std::size_t>(line - s) > kHistory) {
      from = s;
      break;
    }
    q = s;
  }
  for (const Byte* r = from; r < line;) {
    const auto* lf = static_cast<const Byte*>(std::memchr(r, '\n', static_cast<std::size_t>(line - r)));
    std::size_t len = static_cast<std::size_t>(lf - r);
    if (len != 0 && r[len - 1] == '\r') --len;
    dec_.skip(r, len);
    r = lf + 1;
  }
}

// Decodes the lines from `pos` on; returns where the bytes start that must
// wait for more input (the end of the input when `at_end`).
std::size_t Filter::lines(std::size_t pos, const bool at_end) {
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
      const Byte* const text_end = lf != end && lf != p && lf[-1] == '\r' ? lf - 1 : lf;
      const auto n = static_cast<std::size_t>(text_end - p);
      catch_up(p, n);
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
    const bool pictures = pictures_, lf_only = lf_only_;
    // Where the steps stop: at a byte of 0x80 or above, at the start of a
    // line that does not begin with a space, or short of the end.
    enum { none, high, start } stop = none;
    // Bytes below 0x80 go out in steps, a CR LF as LF, with no branch on
    // where the CR stands: sixteen at a time where the processor has SSE2
    // (every x86-64).  A step stops at a byte of 0x80 or above, at a second
    // CR LF among its bytes, and at a CR LF whose next line does not begin
    // with a space.
#if defined(__SSE2__)
    // The sixteen are stored, then the fifteen after the CR once more from
    // the CR's place (past the sixteen when there is none); so the step reads
    // up to 32 bytes ahead.
    const __m128i cr_bytes = _mm_set1_epi8('\r');
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    const __m128i spaces = _mm_set1_epi8(' ');
    // With pictures of control characters: a step stops at a byte below
    // 0x20 but tab, at DEL, at a byte of 0x80 or above (all of them below
    // 0x20 as signed bytes), so at every line end too; after one the steps
    // go on only over a line that plain_line passes.  Any other control
    // character, and the line that holds it, is the decoder's to show.
    const __m128i tabs = _mm_set1_epi8('\t');
    const __m128i dels = _mm_set1_epi8(0x7F);
    while (pictures && end - p >= 33) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i controls = _mm_andnot_si128(_mm_cmpeq_epi8(v, tabs), _mm_cmplt_epi8(v, spaces));
      const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(controls, _mm_cmpeq_epi8(v, dels))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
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
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      const __m128i odd_lf = _mm_andnot_si128(_mm_cmpeq_epi8(next, spaces), _mm_cmpeq_epi8(v, lf_bytes));
      const unsigned stops = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v, odd_lf), _mm_cmpeq_epi8(v, cr_bytes))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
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
    while (!pictures && !lf_only && end - p >= 33) {
      if (o >= limit) [[unlikely]] {
        o_ = o;
        flush();
        o = o_;
      }
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
      const __m128i crlf_bytes = _mm_and_si128(_mm_cmpeq_epi8(v, cr_bytes), _mm_cmpeq_epi8(next, lf_bytes));
      // A byte of 0x80 or above, or a CR LF before a line that does not
      // begin with a space.
      const unsigned stops = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(v, _mm_andnot_si128(_mm_cmpeq_epi8(after, spaces), crlf_bytes))));
      const unsigned crlf = static_cast<unsigned>(_mm_movemask_epi8(crlf_bytes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if ((stops | (crlf & (crlf - 1))) == 0) [[likely]] {
        const int cr = std::countr_zero(crlf | 0x10000u);  // 16 when there is none
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + cr),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + cr + 1)));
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
      if ((stops >> i & 1) != 0) {
        *o++ = '\n';
        p += 2;
        stop = start;
        break;
      }
      ++p;  // the CR of a CR LF; its next line begins with a space
    }
#endif
    // One byte at a time: short of the end, and where there is no SSE2.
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
      } else if (c == '\n' && lf_only) {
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

// MIDI files listed in-process: the listing's bytes go to the filter as
// they are written.
class ListingSink final : public trovink::Sink {
 public:
  explicit ListingSink(Filter& filter) : filter_(filter) {}
  bool write(const char* data, std::size_t size) override {
    try {
      filter_.push(reinterpret_cast<const Byte*>(data), size);
      return true;
    } catch (const WriteFailed&) {
      failed = true;
      return false;
    }
  }
  bool failed = false;

 private:
  Filter& filter_;
};

}  // namespace

int run(int argc, const char* const* argv, Files& files, Sink& out, Sink& err, const Context& context) {
  Options options;
  int first = 1;
  if (!parse(argc, argv, options, first)) {
    err.write(kUsage, std::strlen(kUsage));
    return 2;
  }
  if (options.request == Request::help) {
    const std::string text = kUsage + std::string(kHelpLine);
    return out.write(text.data(), text.size()) ? 0 : 1;
  }
  if (options.request == Request::version) {
    const std::string text = "trovink-utf8 " + std::string(version()) + "\n";
    return out.write(text.data(), text.size()) ? 0 : 1;
  }
  const bool pictures = options.controls == Controls::pictures ||
                        (options.controls == Controls::automatic && context.terminal);
  if (options.song.any()) {
    std::vector<std::string> inputs(argv + std::min(argc, first), argv + argc);
    if (inputs.empty()) inputs.emplace_back("-");
    return run_song(options.song, {options.texts, options.sixteen, options.total_time}, inputs, files, out, err,
                    context.buffer_size, pictures);
  }
  // --no-filename: what each input writes, without its first line.
  class FirstLineDropped final : public Sink {
   public:
    explicit FirstLineDropped(Sink& to) : to_(to) {}
    void arm() { dropping_ = true; }
    bool write(const char* p, std::size_t n) override {
      if (dropping_) {
        const void* lf = std::memchr(p, '\n', n);
        if (lf == nullptr) return true;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
        dropping_ = false;
        p += k;
        n -= k;
        if (n == 0) return true;
      }
      return to_.write(p, n);
    }
    std::string error() const override { return to_.error(); }

   private:
    Sink& to_;
    bool dropping_ = false;
  } dropped(out);
  Filter filter(options.no_filename ? static_cast<Sink&>(dropped) : out, std::max<std::size_t>(context.buffer_size, 16),
                options.texts, options.sixteen, pictures);
  std::vector<std::string> names(argv + std::min(argc, first), argv + argc);
  if (names.empty()) names.emplace_back("-");
  int code = 0;
  try {
    for (const std::string& name : names) {
      std::string reason, warnings;
      const std::unique_ptr<Source> source = files.open(name, reason);
      if (source != nullptr) {
        if (options.no_filename) {
          filter.flush();
          dropped.arm();
        }
        filter.begin();
        // The first bytes tell a MIDI file from a listing (which may begin
        // with its line "RIFF format").
        Byte peeked[listing::kMidiPeek];
        std::size_t n = 0;
        for (std::size_t k; n < listing::kMidiPeek && (k = source->read(peeked + n, listing::kMidiPeek - n)) != 0;) n += k;
        if (listing::is_midi_file(peeked, n)) {
          PeekedSource midi(*source, peeked, n);
          ListingSink sink(filter);
          trovink::Options listing;
          listing.time_mode = options.total_time ? trovink::TimeMode::total : trovink::TimeMode::delta;
          listing.widths = options.sixteen ? trovink::Widths::i16 : trovink::Widths::i32;
          const trovink::Outcome outcome = trovink::list(listing, files.listed_name(name), &midi, sink);
          const int listed = outcome.exit_code;
          // trovink's warnings on a cut file, as trovink itself gives them.
          warnings = trovink::warnings(outcome, "trovink-utf8", name);
          warnings.erase(std::remove(warnings.begin(), warnings.end(), '\r'), warnings.end());
          if (sink.failed) throw WriteFailed{};
          if (listed != 0) code = 1;
        } else {
          filter.push(peeked, n);
          for (;;) {
            std::size_t room;
            Byte* dst = filter.space(room);
            const std::size_t k = source->read(dst, room);
            if (k == 0) break;
            filter.commit(k);
          }
        }
        filter.end();
        if (!warnings.empty()) {
          filter.flush();
          err.write(warnings.data(), warnings.size());
        }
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
