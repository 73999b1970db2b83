// The line pump: a listing's bytes in, as they arrive, and the text that
// the decoder of its texts (texts.h) makes of it out, UTF-8 with an LF for
// each line end, to a Sink.  trovink-utf8 writes it to its output; the page
// cuts it into the lines it shows.
//
// The output is, for any bytes and however they arrive, what
// texts::Decoder::decode gives for the whole input.  Most lines of a listing
// are events whose bytes are all below 0x80: they go out as they are, a CR
// LF as LF, sixteen bytes a step (scan16.h), without a look at what the line
// is.  The decoder reads only the lines that need it: one with a byte of
// 0x80 or above, one that does not begin with a space (a header line, a
// track's header or end, the rest of a broken event, a chunk identifier, a
// new listing's filename= line), the lines of a text that runs on; and,
// before such a line, the lines passed over since the last one it read,
// from the last event line among them (an event line is read the same
// whatever came before it: listing_lines.h), which tell it where a text or
// a broken event stands.  With pictures of control characters (texts.h),
// only event lines without a text and without a control character go past
// the decoder.
//
// Memory: the input buffer holds the current line and a few KiB of the
// lines before it; a line longer than about half of it makes the buffers
// grow, to hold the line and its UTF-8.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "listing/texts.h"
#include "trovink.h"

namespace trovink::listing {

// A buffer of bytes that grows without setting its new bytes: a line of
// many MiB takes the memory of its bytes, not of the capacity kept beyond
// them (pages never written are never given), and where the system can
// move the pages (glibc's realloc of a large block), growing copies none.
template <typename T>
class GrowingBytes {
 public:
  explicit GrowingBytes(std::size_t n) { resize(n); }
  GrowingBytes(const GrowingBytes&) = delete;
  GrowingBytes& operator=(const GrowingBytes&) = delete;
  ~GrowingBytes() { std::free(data_); }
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

class Pump {
 public:
  using Byte = unsigned char;

  // The size of the input and output buffers.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 17;

  // The text goes to `out` (a failed write throws io's WriteFailed).
  // `size` (16 or more) is the size of the buffers; `pictures`: control
  // characters show as their pictures.
  Pump(Sink& out, std::size_t size, texts::Texts texts, bool sixteen, bool pictures);
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  // A new listing.
  void begin();
  // Where the input's next bytes go, and how many fit there.
  Byte* space(std::size_t& n);
  // That many bytes were put there.
  void commit(std::size_t n);
  // The next bytes of the input.
  void push(const Byte* p, std::size_t n);
  // The listing's end: what is still held back goes to the output buffer.
  void end();
  // Hands everything decoded so far to the output.
  void flush();

 private:
  // No line feed in [start, at): where the last look for a line's start
  // stood and what it found.
  struct Known {
    std::size_t at = 0, start = 0;
  };
  std::size_t lines(std::size_t pos, bool at_end);
  void catch_up(const Byte* line);
  bool tag_before(const Byte* line) const;
  void replay(const Byte* from, const Byte* to);
  void compact();
  std::size_t line_start(Known& known, std::size_t at) const;
  static void drop(Known& known, std::size_t from);
  void room(std::size_t n);
  char* out_limit() { return buf_.data() + (buf_.size() - kSlack); }

  // The output buffer has this many bytes beyond its size, so that the
  // stores of a step (at most 32 bytes from the position) need only the
  // position to be short of the size.
  static constexpr std::size_t kSlack = 32;

  Sink& out_;
  std::size_t size_;
  GrowingBytes<Byte> in_;
  GrowingBytes<char> buf_;
  char* o_;
  texts::Decoder dec_;
  const bool pictures_;      // control characters as their pictures
  std::size_t have_ = 0;     // bytes in in_
  std::size_t pos_ = 0;      // where decoding goes on
  std::size_t seen_ = 0;     // the start of the line after the last one the decoder read
  std::size_t scanned_ = 0;  // bytes of the line at pos_ known to hold no line feed (slow_)
  std::size_t written_ = 0;  // bytes of the line at pos_ already written (slow_)
  Known current_;            // the line that decoding stands in
  Known history_;            // the first line of the history kept
  bool slow_ = true;         // the line at pos_ goes through the decoder
  bool check_start_ = false; // its first byte decides that
  bool mode_known_ = false;  // the first line end was seen:
  bool lf_only_ = false;     // an LF alone, not CR LF
};

// A Sink that pumps what is written to it (a listing that the library
// writes, in-process).  A failed write of the pump's output makes the
// write fail, and `failed` tells so.
class PumpSink final : public Sink {
 public:
  explicit PumpSink(Pump& pump) : pump_(pump) {}
  bool write(const char* data, std::size_t size) override;
  bool failed = false;

 private:
  Pump& pump_;
};

}  // namespace trovink::listing
