// The output writer: every byte of the listing goes through one Writer.
//
// The listing is Shift_JIS text with CR LF line ends on every platform: each
// line feed written, inside texts taken from the file as well, leaves as CR LF.
// The writer keeps one buffer and hands it to its Sink when full; a sink that
// cannot take the bytes makes the writer throw WriteFailed.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "io/checks.h"
#include "io/files.h"
#include "trovink.h"

namespace trovink {

namespace detail {

// The writer's buffer holds char8_t, a type that aliases nothing else: a
// store into the buffer cannot change the writer's position or any other
// state, so the compiler keeps those in registers across a run of pieces.
// (A char store, memcpy included, may change any object, and would force a
// reload after every byte written.)  So every byte goes in as a char8_t store
// of a value held in a register, and the tables below hold their pieces as
// integers, least significant byte first.
using Out = char8_t;

// Stores the N low bytes of v at p, lowest first; the compiler makes one
// store of them.
template <std::size_t N, typename U>
inline void store(Out* p, U v) {
  // Unrolled at any optimisation level, so that the bytes merge into one store.
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) p[k] = static_cast<Out>(v >> (8 * k));
}

// The N bytes at s as an integer, first byte lowest.
template <typename U>
inline U load(const char* s) {
  if constexpr (std::endian::native == std::endian::little) {
    U v;
    std::memcpy(&v, s, sizeof v);
    return v;
  } else {
    U v = 0;
    for (std::size_t k = 0; k < sizeof v; ++k) v |= static_cast<U>(static_cast<unsigned char>(s[k])) << (8 * k);
    return v;
  }
}

// Copies n bytes from s to p in a few overlapping blocks, never reading past
// s + n.  For a constant n (a constant text) the compiler keeps only the
// stores it needs.
inline void put(Out* p, const char* s, std::size_t n) {
  if (n >= 8) {
    if (n > 32) [[unlikely]] {
      std::memcpy(p, s, n);
      return;
    }
    store<8>(p, load<std::uint64_t>(s));
    if (n > 16) store<8>(p + 8, load<std::uint64_t>(s + 8));
    if (n > 24) store<8>(p + 16, load<std::uint64_t>(s + 16));
    if (n > 8) store<8>(p + n - 8, load<std::uint64_t>(s + n - 8));
  } else if (n >= 4) {
    store<4>(p, load<std::uint32_t>(s));
    store<4>(p + n - 4, load<std::uint32_t>(s + n - 4));
  } else if (n >= 2) {
    store<2>(p, load<std::uint16_t>(s));
    store<2>(p + n - 2, load<std::uint16_t>(s + n - 2));
  } else if (n == 1) {
    p[0] = static_cast<Out>(s[0]);
  }
}

inline constexpr char kHexDigits[] = "0123456789abcdef";

// " %2x" of every byte value, "  0" to "  f", then " 10" to " ff", as three
// bytes of an integer; shifted right by 8, "%2x".
struct Hex2Table {
  std::uint32_t piece[256];
};
consteval Hex2Table make_hex2() {
  Hex2Table t{};
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned high = v < 16 ? ' ' : static_cast<unsigned char>(kHexDigits[v >> 4]);
    const unsigned low = static_cast<unsigned char>(kHexDigits[v & 15]);
    t.piece[v] = ' ' | high << 8 | low << 16;
  }
  return t;
}
inline constexpr Hex2Table kHex2 = make_hex2();

// "00" to "99": two decimal digits at a time.
struct DecPairs {
  std::uint16_t pair[100];
};
consteval DecPairs make_dec_pairs() {
  DecPairs t{};
  for (unsigned i = 0; i < 100; ++i) t.pair[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return t;
}
inline constexpr DecPairs kDecPairs = make_dec_pairs();

// "%3d" of 0 to 999, space-padded, in the three low bytes, and the number of
// its digits in the fourth: one load gives "%d" of a small number.
struct Dec3Table {
  std::uint32_t field[1000];
};
consteval Dec3Table make_dec3() {
  Dec3Table t{};
  for (unsigned i = 0; i < 1000; ++i) {
    const unsigned c0 = i >= 100 ? '0' + i / 100 : ' ';
    const unsigned c1 = i >= 10 ? '0' + i / 10 % 10 : ' ';
    const unsigned c2 = '0' + i % 10;
    const unsigned digits = i >= 100 ? 3 : i >= 10 ? 2 : 1;
    t.field[i] = c0 | c1 << 8 | c2 << 16 | digits << 24;
  }
  return t;
}
inline constexpr Dec3Table kDec3 = make_dec3();

// The padding of a field: widths up to 16 take one block of spaces.
inline constexpr int kPadBlock = 16;
inline constexpr char kSpaces[kPadBlock + 1] = "                ";

inline constexpr std::uint32_t kPow10[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of u, 1 to 10, without a loop: the bit width gives the
// count or one less, and one comparison with a power of ten settles it.
inline int decimal_digits(std::uint32_t u) {
  const std::uint32_t v = u | 1u;                  // 0 has one digit, as 1 has
  const int t = (std::bit_width(v) * 1233) >> 12;  // about log10(2) * bits
  return t + (v >= kPow10[t] ? 1 : 0);
}

// Hexadecimal digits of v, 1 to 8.
inline int hex_digits(std::uint32_t v) { return (std::bit_width(v | 1u) + 3) >> 2; }

// The decimal digits of u < 10^8, right-aligned in eight characters with
// spaces in place of leading zeros, the most significant character in the
// lowest byte; `digits` is set to the number of digits (1 to 8).  No loop
// and no branch: four 16-bit lanes of two digits, then eight of one, by
// multiplications (so the count of digits costs no mispredicted branch).
inline std::uint64_t decimal8(std::uint32_t u, int& digits) {
  // Two lanes of 32 bits: the first four digits, then the last four.
  std::uint64_t v = u / 10000 | std::uint64_t{u % 10000} << 32;
  // Each lane n becomes n / 100 in its low 16 bits and n % 100 above them.
  const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007Full;
  v = (v << 16) - hundreds * (100 * 0x10000 - 1);
  // Each 16-bit lane m becomes m / 10 in its low byte and m % 10 above.
  const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000Full;
  v = (v << 8) - tens * (10 * 0x100 - 1);
  // One digit per byte now.  Leading zero bytes become spaces; the last
  // byte always counts as a digit, so 0 prints as 0.
  const int zeros = std::countr_zero(v | std::uint64_t{1} << 56) >> 3;
  digits = 8 - zeros;
  const std::uint64_t leading = (std::uint64_t{1} << (8 * zeros)) - 1;
  return v + 0x3030303030303030ull - (0x1010101010101010ull & leading);
}

// Writes the decimal digits of u so that they end just before `e`.
inline void put_decimal(Out* e, std::uint32_t u) {
  while (u >= 100) {
    e -= 2;
    store<2>(e, kDecPairs.pair[u % 100]);
    u /= 100;
  }
  if (u >= 10) {
    store<2>(e - 2, kDecPairs.pair[u]);
  } else {
    e[-1] = static_cast<Out>('0' + u);
  }
}

}  // namespace detail

// A text constant that holds no line feed, checked at compile time; the line
// end is always written with Writer::newline().
class Lit {
 public:
  template <std::size_t N>
  consteval Lit(const char (&s)[N]) : s_(s), n_(N - 1) {  // NOLINT: implicit on purpose
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (s[i] == '\n') throw "a line feed in a constant text: use newline()";
    if (N > 4096) throw "a constant text longer than the writer's buffer can take at once";
  }
  const char* data() const { return s_; }
  std::size_t size() const { return n_; }

 private:
  const char* s_;
  std::size_t n_;
};

// A text of at most 15 bytes without line feeds, checked at compile time and
// held with its size in a block of 16 bytes: one chosen from a table at run
// time still goes out as one fixed-size copy (a Lit of unknown size takes a
// few branches).
class Piece {
 public:
  static constexpr std::size_t kCapacity = 15;
  constexpr Piece() = default;  // the empty text, for tables filled at compile time
  template <std::size_t N>
  consteval explicit Piece(const char (&s)[N]) {
    if (N - 1 > kCapacity) throw "a piece holds at most 15 bytes";
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (s[i] == '\n') throw "a line feed in a constant text: use newline()";
      b_[i] = s[i];
    }
    b_[kCapacity] = static_cast<char>(N - 1);
  }
  // The same from a text built at compile time (a table's entries).
  consteval explicit Piece(std::string_view s) {
    if (s.size() > kCapacity) throw "a piece holds at most 15 bytes";
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n') throw "a line feed in a constant text: use newline()";
      b_[i] = s[i];
    }
    b_[kCapacity] = static_cast<char>(s.size());
  }
  // The text and, after it, whatever fills the block up to its size byte.
  constexpr const char* block() const { return b_; }
  constexpr std::size_t size() const { return static_cast<unsigned char>(b_[kCapacity]); }

 private:
  char b_[kCapacity + 1] = {};
};

// The size of every piece of a table, which must be one (checked at compile
// time), for Writer::piece(piece, size).
template <std::size_t N>
consteval std::size_t uniform_size(const std::array<Piece, N>& pieces) {
  for (const Piece& p : pieces)
    if (p.size() != pieces[0].size()) throw "the pieces of this table differ in size";
  return pieces[0].size();
}

class Writer {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The texts.  Each entry point is for one kind of text:
  //   chars  a text of a size known at run time (the names of name_table);
  //          lit is its front for constant texts, checked at compile time
  //   piece  a text of at most 15 bytes from a table: one fixed-size copy
  //   block  a field made at run time from integers (the total time column)
  //   byte   "%c", one byte as it is, text "%s" byte by byte: the file's own
  //          texts, in which a line feed becomes CR LF
  void chars(const char* s, std::size_t n) {
    room(n);
    pos_ = put_chars(pos_, s, n);
  }
  void lit(Lit s) { chars(s.data(), s.size()); }
  // The whole block of the piece goes out, and what lies past its text is
  // overwritten by whatever comes next.  `size` is the piece's own, or that
  // of every piece of its table (uniform_size), known at compile time.
  void piece(const Piece& s, std::size_t size) {
    room(Piece::kCapacity + 1);
    pos_ = put_piece(pos_, s, size);
  }
  void piece(const Piece& s) { piece(s, s.size()); }
  // The bytes of `first` and then those of `second`, each integer with its
  // first byte lowest: all of them go out, `size` of them count.
  template <typename First, typename Second>
  void block(First first, Second second, std::size_t size) {
    room(16);
    pos_ = put_block(pos_, first, second, size);
  }
  void byte(unsigned char c) {
    room(2);
    if (c == '\n') *pos_++ = '\r';
    *pos_++ = static_cast<detail::Out>(c);
  }
  // A NUL-terminated text of any bytes.
  void text(const char* s) {
    for (; *s != '\0'; ++s) byte(static_cast<unsigned char>(*s));
  }
  void newline() {
    room(2);
    pos_ = put_newline(pos_);
  }
  // "%d", "%3d", "%9ld": signed decimal, right-aligned in `width` columns
  // (at most 16) with spaces; longer numbers take more.
  void dec(std::int32_t v, int width = 0) {
    room(detail::kPadBlock);
    pos_ = put_dec(pos_, v, width);
  }
  // "%x", "%2x", "%2lx": lowercase hexadecimal, space-padded to `width`
  // (at most 16).
  void hex(std::uint32_t v, int width = 0) {
    room(detail::kPadBlock);
    pos_ = put_hex(pos_, v, width);
  }
  // "%f" of x from 1 up to 2^31 (the quarter notes per minute of a tempo):
  // its exact binary value rounded to six decimals, to nearest with ties to
  // even, as printf gives it in the C locale.  Made here, so that the
  // listing does not depend on the locale of the program that holds it
  // (and needs no floating-point to_chars, which not every C++ library has).
  void fixed6(double x);
  // " %2x", the commonest piece of the listing.
  void space_hex2(std::uint32_t v) {
    if (v < 256) {
      room(3);
      detail::store<3>(pos_, detail::kHex2.piece[v]);
      pos_ += 3;
    } else {
      lit(" ");
      hex(v, 2);
    }
  }

  // The writer's position held by the caller, in a register of its own: the
  // track loop writes most lines through one.  A call on a slow path (a
  // refill, a drain) makes the compiler reload every member that is read
  // after it, so texts written through the writer itself each load and store
  // its position; through a cursor they cost neither.  The writer's own
  // position is behind until sync(): whatever else writes to the writer, or
  // may (a decoder that is not inline, a read that ends a track), comes
  // between sync() and resume().  Its texts are the writer's, each at most
  // kSlack bytes long.
  class Cursor {
   public:
    explicit Cursor(Writer& w) : w_(w), p_(w.pos_) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    void sync() { w_.pos_ = p_; }
    void resume() { p_ = w_.pos_; }

    void chars(const char* s, std::size_t n) {
      TROVINK_ASSERT(n <= kSlack);
      room();
      p_ = put_chars(p_, s, n);
    }
    void lit(Lit s) { chars(s.data(), s.size()); }
    void piece(const Piece& s, std::size_t size) {
      room();
      p_ = put_piece(p_, s, size);
    }
    void piece(const Piece& s) { piece(s, s.size()); }
    template <typename First, typename Second>
    void block(First first, Second second, std::size_t size) {
      room();
      p_ = put_block(p_, first, second, size);
    }
    void newline() {
      room();
      p_ = put_newline(p_);
    }
    void dec(std::int32_t v, int width = 0) {
      room();
      p_ = put_dec(p_, v, width);
    }
    void hex(std::uint32_t v, int width = 0) {
      room();
      p_ = put_hex(p_, v, width);
    }

   private:
    // Any text of at most kSlack bytes fits while the position is short of
    // kSize; the buffer's end is at a fixed place in the writer, so the
    // check loads nothing.
    void room() {
      if (p_ >= w_.buf_ + kSize) [[unlikely]] {
        sync();
        w_.drain();
        resume();
      }
    }
    Writer& w_;
    detail::Out* p_;
  };

  // Hands everything written so far to the sink.
  void flush();

 private:
  static constexpr std::size_t kSize = 1 << 16;
  static constexpr std::size_t kSlack = 256;

  // The bodies of the texts and numbers: each writes at p, which has the
  // room, and returns the position after what it wrote.  The writer's own
  // entry points and its Cursor's share them.
  static detail::Out* put_chars(detail::Out* p, const char* s, std::size_t n) {
    detail::put(p, s, n);
    return p + n;
  }
  static detail::Out* put_piece(detail::Out* p, const Piece& s, std::size_t size) {
    detail::store<8>(p, detail::load<std::uint64_t>(s.block()));
    detail::store<8>(p + 8, detail::load<std::uint64_t>(s.block() + 8));
    return p + size;
  }
  template <typename First, typename Second>
  static detail::Out* put_block(detail::Out* p, First first, Second second, std::size_t size) {
    static_assert(std::is_unsigned_v<First> && std::is_unsigned_v<Second> && sizeof(First) + sizeof(Second) <= 16);
    detail::store<sizeof(First)>(p, first);
    detail::store<sizeof(Second)>(p + sizeof(First), second);
    return p + size;
  }
  static detail::Out* put_newline(detail::Out* p) {
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
  }
  // "%d", "%3d", "%9ld": signed decimal, right-aligned in `width` columns
  // (at most 16) with spaces; longer numbers take more.  The paths, each of
  // which pays on the benchmark: "%d" below 1000 (bends, pressures, lengths)
  // from a table; eight digits or fewer (the other bends, the tempo, long
  // deltas in the time column) made without a loop; anything else digit pair
  // by digit pair.
  static detail::Out* put_dec(detail::Out* const p, std::int32_t v, int width) {
    TROVINK_ASSERT(width >= 0 && width <= detail::kPadBlock);
    const bool minus = v < 0;
    const std::uint32_t u = minus ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    if (width == 0) {  // "%d": the sign, if any, and the digits
      *p = '-';
      detail::Out* const q = p + (minus ? 1 : 0);
      if (u < 1000) {
        const std::uint32_t e = detail::kDec3.field[u];
        const int digits = static_cast<int>(e >> 24);
        detail::store<4>(q, (e & 0xFFFFFF) >> (8 * (3 - digits)));
        return q + digits;
      }
      if (u < 100000000) {
        int digits;
        const std::uint64_t d = detail::decimal8(u, digits);
        detail::store<8>(q, d >> (8 * (8 - digits)));
        return q + digits;
      }
    } else if (!minus) {  // "%3d", "%9ld": right-aligned
      if (u < 100000000 && (width >= 8 || u < detail::kPow10[width])) {
        int digits;
        const std::uint64_t d = detail::decimal8(u, digits);
        if (width >= 8) {
          detail::put(p, detail::kSpaces, detail::kPadBlock);
          detail::store<8>(p + width - 8, d);
        } else {
          detail::store<8>(p, d >> (8 * (8 - width)));
        }
        return p + width;
      }
    }
    const int n = detail::decimal_digits(u) + (minus ? 1 : 0);
    int size = n;
    if (width > n) {
      detail::put(p, detail::kSpaces, detail::kPadBlock);
      size = width;
    }
    detail::Out* const e = p + size;
    detail::put_decimal(e, u);
    if (minus) e[-n] = '-';
    return e;
  }
  // "%x", "%2x", "%2lx": lowercase hexadecimal, space-padded to `width`
  // (at most 16).  "%2x" of a byte, the meta events' type and length and
  // the system messages' data, from a table; anything else digit by digit.
  static detail::Out* put_hex(detail::Out* const p, std::uint32_t v, int width) {
    TROVINK_ASSERT(width >= 0 && width <= detail::kPadBlock);
    if (v < 256 && width == 2) [[likely]] {  // "%2x" of a byte, the commonest case
      detail::store<2>(p, detail::kHex2.piece[v] >> 8);
      return p + 2;
    }
    const int n = detail::hex_digits(v);
    int size = n;
    if (width > n) {
      detail::put(p, detail::kSpaces, detail::kPadBlock);
      size = width;
    }
    detail::Out* const end = p + size;
    detail::Out* e = end;
    do {
      *--e = static_cast<detail::Out>(detail::kHexDigits[v & 15]);
      v >>= 4;
    } while (v != 0);
    return end;
  }

  // Makes room for n more bytes.  The buffer has kSlack bytes beyond kSize,
  // so a piece of up to kSlack bytes only needs the position to be short of
  // kSize: one comparison with a constant, whatever the piece's size.  The
  // end is computed, not stored, so the check needs nothing from memory.
  void room(std::size_t n) {
    if (n <= kSlack ? pos_ >= buf_ + kSize : static_cast<std::size_t>(buf_ + kSize + kSlack - pos_) < n)
        [[unlikely]]
      drain();
    // A piece longer than the slack needs the room that is left: at most
    // the whole buffer (no Lit is longer than 4096 bytes, no name longer
    // than 255).
    TROVINK_ASSERT(static_cast<std::size_t>(buf_ + kSize + kSlack - pos_) >= n);
  }
  void drain();

  Sink& sink_;
  detail::Out* pos_ = buf_;
  detail::Out buf_[kSize + kSlack];
};

}  // namespace trovink
