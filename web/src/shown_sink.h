// The decoding of a listing into the text the page shows (shown.h), as
// the listing is written: a Sink that trovink::list() writes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "listing/listing_lines.h"
#include "listing/texts.h"
#include "shown.h"
#include "trovink.h"

namespace trovink::web {

// The decoding of a listing, line by line, into the shown text: a line
// ends at its line feed, and a carriage return just before it is dropped.
// Most lines of a listing are events whose bytes are all below 0x80: while
// no text is open they are shown as they are, without the decoder.  Before
// the decoder reads a line, it reads the lines passed over since the last
// event line among them, for where a text stands (listing_lines.h).
class ShownSink final : public trovink::Sink {
 public:
  // `progress` (may be null) is told the lines shown, every 65,536.
  ShownSink(Shown& shown, trovink::texts::Texts texts, bool sixteen, void (*progress)(std::size_t lines))
      : shown_(shown), decoder_(texts, sixteen), progress_(progress) {}

  bool write(const char* data, std::size_t size) override {
    // One pass finds the line feeds and the last byte of 0x80 or above
    // before each: a line after that byte is all ASCII.
    const char* line_start = data;
    std::size_t i = 0;
#ifdef __wasm_simd128__
    const v128_t lf = wasm_i8x16_splat('\n');
    for (; i + 16 <= size; i += 16) {
      const v128_t v = wasm_v128_load(data + i);
      std::uint32_t lfs = wasm_i8x16_bitmask(wasm_i8x16_eq(v, lf));
      const std::uint32_t high = wasm_i8x16_bitmask(v);
      if (lfs == 0) {
        if (high) last_high_ = data + i + (31 - __builtin_clz(high));
        continue;
      }
      for (; lfs != 0; lfs &= lfs - 1) {
        const unsigned at = __builtin_ctz(lfs);
        const std::uint32_t before = high & ((1u << at) - 1);
        if (before) last_high_ = data + i + (31 - __builtin_clz(before));
        const char* end = data + i + at;
        ended(line_start, end, data + size);
        line_start = end + 1;
      }
      if (high) {
        const unsigned top = 31 - __builtin_clz(high);
        if (data + i + top >= line_start) last_high_ = data + i + top;
      }
    }
#endif
    for (; i < size; ++i) {
      if (static_cast<unsigned char>(data[i]) >= 0x80) last_high_ = data + i;
      if (data[i] != '\n') continue;
      ended(line_start, data + i, data + size);
      line_start = data + i + 1;
    }
    if (line_start < data + size) {
      partial_.append(line_start, data + size);
      partial_high_ = partial_high_ || (last_high_ != nullptr && last_high_ >= line_start);
    }
    last_high_ = nullptr;
    return true;
  }

  // The listing has ended: a last line without a line feed is shown too.
  void finish() {
    if (!partial_.empty()) line(partial_.data(), partial_.data() + partial_.size(), false, false);
    room(trovink::texts::Decoder::room(0));
    take(decoder_.finish(text_.data()));
    const bool ended = pending_.empty();
    if (!ended) shown_.add(pending_);
    shown_.finish(ended);
  }

 private:
  static constexpr std::size_t kCatchUp = 256;  // lines looked back over for an event line

  // A line feed at `end` ends the line from `begin` (or the partial line
  // that a write before cut, and `begin` on).
  void ended(const char* begin, const char* end, const char* limit) {
    const bool high = last_high_ != nullptr && last_high_ >= begin;
    if (partial_.empty() && !high && end > begin && begin[0] == ' ' && end[-1] == '\r' && plain()) {
      ++fed_;
      shown_.add_plain(begin, end - 1 - begin, limit);
      if ((shown_.lines() & 0xffff) == 0 && progress_) progress_(shown_.lines());
      return;
    }
    if (partial_.empty()) {
      line(begin, end, true, !high);
    } else {
      partial_.append(begin, end);
      line(partial_.data(), partial_.data() + partial_.size(), true, !high && !partial_high_);
      partial_.clear();
    }
    partial_high_ = false;
  }

  // Lines go round the decoder: no text is open, and every line so far
  // is shown.
  bool plain() const {
    return mode_known_ && !lf_only_ && pending_.empty() && shown_.lines() == fed_ && !decoder_.text_open();
  }

  void line(const char* begin, const char* end, bool ends, bool ascii) {
    if (ends && end > begin && end[-1] == '\r') {
      --end;
      if (!mode_known_) mode_known_ = true;
    } else if (ends && !mode_known_) {
      // A line feed alone: not a listing as trovink writes it, so every
      // line goes through the decoder.
      mode_known_ = lf_only_ = true;
    }
    const auto n = static_cast<std::size_t>(end - begin);
    const std::size_t index = fed_++;
    if (ends && !lf_only_ && n > 0 && begin[0] == ' ' && pending_.empty() && shown_.lines() == index &&
        !decoder_.text_open() && ascii) {
      add(std::string_view(begin, n));
      return;
    }
    catch_up(index);
    seen_ = index + 1;
    room(trovink::texts::Decoder::room(n));
    take(decoder_.line(reinterpret_cast<const unsigned char*>(begin), n, ends, text_.data()));
  }

  // The lines from the last event line among those passed over since the
  // decoder last read one, read for the state they leave.
  void catch_up(std::size_t index) {
    if (seen_ == index) return;
    std::size_t from = index - 1;
    for (;; --from) {
      const std::string_view l = shown_.line(from, scratch_);
      if (trovink::listing::is_event_start(reinterpret_cast<const unsigned char*>(l.data()), l.size())) break;
      if (from == seen_ || index - from >= kCatchUp) break;
    }
    for (std::size_t i = from; i < index; ++i) {
      const std::string_view l = shown_.line(i, scratch_);
      decoder_.skip(reinterpret_cast<const unsigned char*>(l.data()), l.size());
    }
  }

  void room(std::size_t n) {
    if (text_.size() < n) text_.resize(n);
  }

  // The decoder's UTF-8 up to `end`: each line at its line feed.
  void take(const char* end) {
    const char* p = text_.data();
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (!lf) {
        pending_.append(p, end);
        break;
      }
      if (pending_.empty()) {
        add(std::string_view(p, lf - p));
      } else {
        pending_.append(p, lf);
        add(pending_);
        pending_.clear();
      }
      p = lf + 1;
    }
  }

  void add(std::string_view text) {
    shown_.add(text);
    if ((shown_.lines() & 0xffff) == 0 && progress_) progress_(shown_.lines());
  }

  Shown& shown_;
  trovink::texts::Decoder decoder_;
  std::string partial_;  // a line of the listing that a write cut
  bool partial_high_ = false;  // with a byte of 0x80 or above
  const char* last_high_ = nullptr;  // in the write under way
  std::string pending_;  // the decoded start of a line whose line feed is still due
  std::string text_;     // the decoder's output
  std::string scratch_;
  std::size_t fed_ = 0;  // lines of the listing fed
  std::size_t seen_ = 0; // the line after the last that the decoder read
  bool mode_known_ = false;
  bool lf_only_ = false;
  void (*progress_)(std::size_t);
};

}  // namespace trovink::web
