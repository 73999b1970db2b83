// The constant texts of the listing: Lit (any constant text without a line
// feed) and Piece (a text of at most 15 bytes in a block of 16, for tables).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace trovink {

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
  constexpr const char* data() const { return s_; }
  constexpr std::size_t size() const { return n_; }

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

}  // namespace trovink
