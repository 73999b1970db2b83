// The listing as the rebuild reads it: a stream of bytes with a window of
// lookahead, the line end of its first line, and the line and column of the
// place being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/input.h"

namespace trovink::rebuild {

// Told of every line end the cursor takes.
class LineTap {
 public:
  virtual ~LineTap() = default;
  virtual void line_ends() = 0;
};

class Cursor {
 public:
  // The longest stretch any one test looks ahead.
  static constexpr std::size_t kLookahead = 4096;

  explicit Cursor(Source& source) : source_(source), buf_(new unsigned char[kSize]) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // The byte i places ahead (0 to kLookahead - 1), or -1 past the end.
  int peek(std::size_t i = 0) {
    if (pos_ + i < end_) [[likely]]
      return buf_[pos_ + i];
    return peek_slow(i);
  }
  bool at_end() { return peek(0) < 0; }
  // Makes `n` (at most kLookahead) bytes readable at data() unless the
  // listing ends first; returns how many are.
  std::size_t window(std::size_t n) {
    if (end_ - pos_ < n) fill(n);
    return end_ - pos_ < n ? end_ - pos_ : n;
  }
  const unsigned char* data() const { return buf_.get() + pos_; }
  // The last byte of the listing, once its end has been met (-1 for none).
  int last_byte() const { return last_byte_; }
  void skip(std::size_t n) { pos_ += n; }

  // True when the next bytes are `s`.
  bool looking_at(std::string_view s) {
    if (end_ - pos_ >= s.size()) [[likely]]
      return buf_[pos_] == static_cast<unsigned char>(s[0]) && std::memcmp(data(), s.data(), s.size()) == 0;
    return window(s.size()) == s.size() && std::memcmp(data(), s.data(), s.size()) == 0;
  }
  // The same for a constant text: compared byte by byte, inline.
  template <std::size_t N>
  bool looking_at(const char (&s)[N]) {
    constexpr std::size_t n = N - 1;
    if (end_ - pos_ < n && window(n) < n) return false;
    const unsigned char* p = buf_.get() + pos_;
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != static_cast<unsigned char>(s[i])) return false;
    return true;
  }
  template <std::size_t N>
  bool take(const char (&s)[N]) {
    if (!looking_at(s)) return false;
    pos_ += N - 1;
    return true;
  }
  // Takes `s` when the next bytes are it.
  bool take(std::string_view s) {
    if (!looking_at(s)) return false;
    pos_ += s.size();
    return true;
  }

  // The size of the line end i places ahead, 0 if none stands there.  With
  // CR LF line ends (as trovink writes them) a bare LF ends a line too; with
  // LF line ends every CR is a byte of the line.
  std::size_t eol_at(std::size_t i = 0) {
    const int c = peek(i);
    if (c == '\n') return 1;
    if (c == '\r' && crlf_ && peek(i + 1) == '\n') return 2;
    return 0;
  }
  // Takes the line end that stands here.
  void take_eol(std::size_t size) {
    pos_ += size;
    ++line_;
    line_start_ = offset();
    if (tap_ != nullptr) [[unlikely]]
      tap_->line_ends();
  }
  // Passes over `lines` whole lines of `bytes` bytes, all in the window,
  // from the start of a line; the tap is not told of them.
  void pass(std::uint64_t lines, std::size_t bytes) {
    pos_ += bytes;
    line_ += lines;
    line_start_ = offset();
  }
  // The bytes in the window from here on.
  std::size_t buffered() const { return end_ - pos_; }
  void set_tap(LineTap* tap) { tap_ = tap; }
  void set_crlf(bool crlf) { crlf_ = crlf; }
  bool crlf() const { return crlf_; }

  std::uint64_t line() const { return line_; }
  std::uint64_t column() const { return offset() - line_start_ + 1; }
  std::uint64_t offset() const { return base_ + pos_; }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 18;
  int peek_slow(std::size_t i) {
    fill(i + 1);
    return pos_ + i < end_ ? buf_[pos_ + i] : -1;
  }
  // Reads until `n` bytes stand from pos_ on, or the listing ends.
  void fill(std::size_t n) {
    if (at_eof_) return;
    if (pos_ > 0) {
      std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
      base_ += pos_;
      end_ -= pos_;
      pos_ = 0;
    }
    while (end_ < n && !at_eof_) {
      const std::size_t got = source_.read(buf_.get() + end_, kSize - end_);
      if (got == 0) at_eof_ = true;
      end_ += got;
      if (got > 0) last_byte_ = buf_[end_ - 1];
    }
  }

  Source& source_;
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
  int last_byte_ = -1;
  LineTap* tap_ = nullptr;
  bool crlf_ = true;
  std::uint64_t base_ = 0;  // offset of buf_[0] in the listing
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
};

}  // namespace trovink::rebuild
