// The output writer: every byte of the listing goes through one Writer.
//
// The listing is Shift_JIS text with CR LF line ends on every platform: each
// line feed written, inside texts taken from the file as well, leaves as CR LF.
// The writer keeps one buffer and hands it to its Sink when full; a sink that
// cannot take the bytes makes the writer throw WriteFailed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace trovink {

namespace detail {
inline constexpr char kHexDigits[] = "0123456789abcdef";
// " %2x" of every byte value: "  0" to "  f", then " 10" to " ff".
struct Hex2Table {
  char piece[256][3];
};
consteval Hex2Table make_hex2() {
  Hex2Table t{};
  for (int v = 0; v < 256; ++v) {
    t.piece[v][0] = ' ';
    t.piece[v][1] = v < 16 ? ' ' : kHexDigits[v >> 4];
    t.piece[v][2] = kHexDigits[v & 15];
  }
  return t;
}
inline constexpr Hex2Table kHex2 = make_hex2();
}  // namespace detail

class Sink {
 public:
  virtual ~Sink() = default;
  // Takes all `size` bytes or reports failure.
  virtual bool write(const char* data, std::size_t size) = 0;
};

// A sink that collects the output in memory (tests, fuzzing).
class StringSink final : public Sink {
 public:
  bool write(const char* data, std::size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

struct WriteFailed {};

// A text constant that holds no line feed, checked at compile time; the line
// end is always written with Writer::newline().
class Lit {
 public:
  template <std::size_t N>
  consteval Lit(const char (&s)[N]) : s_(s), n_(N - 1) {  // NOLINT: implicit on purpose
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (s[i] == '\n') throw "a line feed in a constant text: use newline()";
  }
  const char* data() const { return s_; }
  std::size_t size() const { return n_; }

 private:
  const char* s_;
  std::size_t n_;
};

class Writer {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // A constant text without line feeds.
  void lit(Lit s) {
    room(s.size());
    std::memcpy(pos_, s.data(), s.size());
    pos_ += s.size();
  }
  // "%s": a NUL-terminated text of any bytes; line feeds become CR LF.
  void text(const char* s);
  // "%c": one byte as it is (a line feed becomes CR LF).
  void byte(unsigned char c) {
    room(2);
    if (c == '\n') *pos_++ = '\r';
    *pos_++ = static_cast<char>(c);
  }
  void newline() {
    room(2);
    pos_[0] = '\r';
    pos_[1] = '\n';
    pos_ += 2;
  }
  // "%d", "%3d", "%9ld": signed decimal, right-aligned in `width` columns
  // with spaces; longer numbers take more.
  void dec(std::int32_t v, int width = 0);
  // "%x", "%2x", "%2lx": lowercase hexadecimal, space-padded to `width`.
  void hex(std::uint32_t v, int width = 0);
  // " %2x", the commonest piece of the listing.
  void space_hex2(std::uint32_t v) {
    if (v < 256) {
      room(3);
      std::memcpy(pos_, detail::kHex2.piece[v], 3);
      pos_ += 3;
    } else {
      lit(" ");
      hex(v, 2);
    }
  }

  // Hands everything written so far to the sink.
  void flush();

 private:
  static constexpr std::size_t kSize = 1 << 16;

  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - pos_) < n) drain();
  }
  void drain();

  Sink& sink_;
  char buf_[kSize];
  char* pos_ = buf_;
  char* const end_ = buf_ + kSize;
};

}  // namespace trovink
