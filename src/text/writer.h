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

// The texts and numbers of the listing: one face for the Writer and for its
// Cursor.  Each writes at the position that Self holds (Self::position()),
// after Self::room(n) has made room for n more bytes.  One entry point for
// each kind of text:
//   chars  a text of a size known at run time (the names of name_table);
//          lit is its front for constant texts, checked at compile time
//   piece  a text of at most 15 bytes from a table: one fixed-size copy
//   block  a field made at run time from integers (the total time column)
//   dec, hex  numbers (text/numbers.h)
template <typename Self>
class Texts {
 public:
  void chars(const char* s, std::size_t n) {
    self().room(n);
    detail::put(at(), s, n);
    at() += n;
  }
  void lit(Lit s) { chars(s.data(), s.size()); }
  // The whole block of the piece goes out, and what lies past its text is
  // overwritten by whatever comes next.  `size` is the piece's own, or that
  // of every piece of its table (uniform_size), known at compile time.
  void piece(const Piece& s, std::size_t size) {
    self().room(Piece::kCapacity + 1);
    detail::store<8>(at(), detail::load<std::uint64_t>(s.block()));
    detail::store<8>(at() + 8, detail::load<std::uint64_t>(s.block() + 8));
    at() += size;
  }
  void piece(const Piece& s) { piece(s, s.size()); }
  // The bytes of `first` and then those of `second`, each integer with its
  // first byte lowest: all of them go out, `size` of them count.
  template <typename First, typename Second>
  void block(First first, Second second, std::size_t size) {
    static_assert(std::is_unsigned_v<First> && std::is_unsigned_v<Second> && sizeof(First) + sizeof(Second) <= 16);
    self().room(16);
    detail::store<sizeof(First)>(at(), first);
    detail::store<sizeof(Second)>(at() + sizeof(First), second);
    at() += size;
  }
  void newline() {
    self().room(2);
    at()[0] = '\r';
    at()[1] = '\n';
    at() += 2;
  }
  // "%d", "%3d", "%9ld": signed decimal, right-aligned in `width` columns
  // (at most 16) with spaces; longer numbers take more.
  void dec(std::int32_t v, int width = 0) {
    self().room(detail::kPadBlock);
    at() = detail::put_dec(at(), v, width);
  }
  // "%x", "%2x", "%2lx": lowercase hexadecimal, space-padded to `width`
  // (at most 16).
  void hex(std::uint32_t v, int width = 0) {
    self().room(detail::kPadBlock);
    at() = detail::put_hex(at(), v, width);
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
  detail::Out*& at() { return self().position(); }
};

class Writer : public Texts<Writer> {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The texts of the face (Texts), and these besides:
  //   byte   "%c", one byte as it is, text "%s" byte by byte: the file's own
  //          texts, in which a line feed becomes CR LF
  void byte(unsigned char c) {
    room(2);
    if (c == '\n') *pos_++ = '\r';
    *pos_++ = static_cast<detail::Out>(c);
  }
  // A NUL-terminated text of any bytes.
  void text(const char* s) {
    for (; *s != '\0'; ++s) byte(static_cast<unsigned char>(*s));
  }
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
  // between sync() and resume().  Its texts are those of the face (Texts),
  // each at most kSlack bytes long.
  class Cursor : public Texts<Cursor> {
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

   private:
    friend class Texts<Cursor>;
    detail::Out*& position() { return p_; }
    // Any text of at most kSlack bytes fits while the position is short of
    // kSize; the buffer's end is at a fixed place in the writer, so the
    // check loads nothing.
    void room(std::size_t n) {
      TROVINK_ASSERT(n <= kSlack);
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
  friend class Texts<Writer>;
  detail::Out*& position() { return pos_; }

  Sink& sink_;
  TROVINK_IF_CHECKS(bool cursor_live_ = false;)
  detail::Out* pos_ = buf_;
  detail::Out buf_[kSize + kSlack];
};

}  // namespace trovink
