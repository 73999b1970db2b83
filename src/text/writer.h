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
#include "text/bytes.h"
#include "text/numbers.h"
#include "text/pieces.h"
#include "trovink.h"

namespace trovink {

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
    pos_ = detail::put_dec(pos_, v, width);
  }
  // "%x", "%2x", "%2lx": lowercase hexadecimal, space-padded to `width`
  // (at most 16).
  void hex(std::uint32_t v, int width = 0) {
    room(detail::kPadBlock);
    pos_ = detail::put_hex(pos_, v, width);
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
    // Live from here: the writer's own entry points wait for sync().
    explicit Cursor(Writer& w) : w_(w), p_(w.pos_) { TROVINK_IF_CHECKS(live(false, true);) }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    TROVINK_IF_CHECKS(~Cursor() { w_.cursor_live_ = false; })  // (an exception may leave it live)
    void sync() {
      TROVINK_IF_CHECKS(live(true, false);)
      w_.pos_ = p_;
    }
    void resume() {
      TROVINK_IF_CHECKS(live(false, true);)
      p_ = w_.pos_;
    }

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
      p_ = detail::put_dec(p_, v, width);
    }
    void hex(std::uint32_t v, int width = 0) {
      room();
      p_ = detail::put_hex(p_, v, width);
    }

   private:
    // Any text of at most kSlack bytes fits while the position is short of
    // kSize; the buffer's end is at a fixed place in the writer, so the
    // check loads nothing.
    void room() {
      TROVINK_IF_CHECKS(TROVINK_ASSERT(w_.cursor_live_);)
      if (p_ >= w_.buf_ + kSize) [[unlikely]] {
        sync();
        w_.drain();
        resume();
      }
    }
#ifdef TROVINK_CHECKS
    // The cursor goes from live `from` to live `to`: a sync of a cursor that
    // is not live, or a resume of one that is, loses the text written since.
    void live(bool from, bool to) {
      TROVINK_ASSERT(w_.cursor_live_ == from);
      w_.cursor_live_ = to;
    }
#endif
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
  // Makes room for n more bytes.  The buffer has kSlack bytes beyond kSize,
  // so a piece of up to kSlack bytes only needs the position to be short of
  // kSize: one comparison with a constant, whatever the piece's size.  The
  // end is computed, not stored, so the check needs nothing from memory.
  void room(std::size_t n) {
    TROVINK_IF_CHECKS(TROVINK_ASSERT(!cursor_live_);)  // the position is the cursor's until it syncs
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
  TROVINK_IF_CHECKS(bool cursor_live_ = false;)
  detail::Out* pos_ = buf_;
  detail::Out buf_[kSize + kSlack];
};

}  // namespace trovink
