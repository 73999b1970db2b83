// The decoding of a listing into the text the page shows (shown.h), as
// the listing is written: a Sink that trovink::list() writes to, or that
// a listing's bytes are written to.  The listing goes through the line
// pump that trovink-utf8 shows it with (listing/pump.h), and its UTF-8 is
// cut into the lines shown.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "listing/pump.h"
#include "listing/scan16.h"
#include "listing/texts.h"
#include "shown.h"
#include "trovink.h"

namespace trovink::web {

class ShownSink final : public trovink::Sink {
 public:
  // `progress` (may be null) is told the lines shown, every 65,536.
  ShownSink(Shown& shown, trovink::texts::Texts texts, bool sixteen, void (*progress)(std::size_t lines))
      : lines_(shown, progress), pump_(lines_, trovink::listing::Pump::kBufferSize, texts, sixteen, false) {
    pump_.begin();
  }

  bool write(const char* data, std::size_t size) override {
    pump_.push(reinterpret_cast<const unsigned char*>(data), size);
    return true;
  }

  // The listing has ended: a last line without a line feed is shown too.
  void finish() {
    pump_.end();
    pump_.flush();
    lines_.finish();
  }

 private:
  // The pump's UTF-8, a line at each line feed.
  class Lines final : public trovink::Sink {
   public:
    Lines(Shown& shown, void (*progress)(std::size_t)) : shown_(shown), progress_(progress) {}
    bool write(const char* data, std::size_t size) override {
      // The line feeds, sixteen bytes a step where the target has them.
      const char* line = data;
      std::size_t i = 0;
#if TROVINK_SCAN16
      using namespace trovink::listing::scan16;
      const V lf = splat('\n');
      for (; i + 16 <= size; i += 16)
        for (unsigned lfs = mask(eq(load(data + i), lf)); lfs != 0; lfs &= lfs - 1) {
          const char* end = data + i + std::countr_zero(lfs);
          ended(line, end, data + size);
          line = end + 1;
        }
#endif
      for (; i < size; ++i) {
        if (data[i] != '\n') continue;
        ended(line, data + i, data + size);
        line = data + i + 1;
      }
      if (line < data + size) pending_.append(line, data + size);
      return true;
    }
    // The line [begin, end) (after what pending_ holds) ended; `limit` is
    // where the bytes that may be read end.
    void ended(const char* begin, const char* end, const char* limit) {
      if (!pending_.empty()) {
        pending_.append(begin, end);
        shown_.add(pending_);
        pending_.clear();
      } else if (end != begin && *begin == ' ') {
        shown_.add_plain(begin, static_cast<std::size_t>(end - begin), limit);
      } else {
        shown_.add(std::string_view(begin, static_cast<std::size_t>(end - begin)));
      }
      if ((shown_.lines() & 0xffff) == 0 && progress_) progress_(shown_.lines());
    }
    void finish() {
      const bool ended = pending_.empty();
      if (!ended) shown_.add(pending_);
      pending_.clear();
      shown_.finish(ended);
    }

   private:
    Shown& shown_;
    void (*progress_)(std::size_t);
    std::string pending_;  // the start of a line whose line feed is still due
  };

  Lines lines_;
  trovink::listing::Pump pump_;
};

}  // namespace trovink::web
