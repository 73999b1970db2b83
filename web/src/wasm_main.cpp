// The page's entry into the listing, run in the page's worker.  A View
// holds what the page shows of one listing: trovink or trovink16 lists the
// file's bytes held in memory, and the listing is decoded line by line as
// it is written, into the text the page shows and searches (shown.h).  The
// listing's own bytes are kept nowhere: Save lists the file again and hands
// them over in blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "listing/listing_lines.h"
#include "shown.h"
#include "listing/texts.h"
#include "trovink.h"

namespace {

// A block of bytes to the page: `kind` 1 the listing's bytes, 3 the text
// as shown.  The view is into this module's
// memory, valid only during the call.
EM_JS(void, page_output, (int kind, const char* data, std::size_t size), {
  Module.onOutput(kind, HEAPU8.subarray(data, data + size));
});
// How many lines have been shown so far.
EM_JS(void, page_progress, (std::size_t lines), { Module.onProgress(lines); });
// One row for the page: its place among the rows asked for, the listing
// line it is, its UTF-8 text and the byte ranges that the filter matched.
EM_JS(void, page_row,
      (std::size_t index, std::size_t line, const char* text, std::size_t size, const std::uint32_t* marks,
       std::size_t count),
      {
        Module.onRow(index, line, HEAPU8.subarray(text, text + size), HEAPU32.subarray(marks >> 2, (marks >> 2) + count));
      });
// How the run ended: its exit code, and where the input ended when the
// listing reached its end (inside track N of M, K of L data bytes read;
// bytes after the last track).
EM_JS(void, page_outcome,
      (int exit, int inside, int track, int tracks, double read, double length, double after), {
        Module.onOutcome({exit, inside : inside != 0, track, tracks, read, length, after});
      });
// One track: its number as the listing writes it, its first line, how many
// lines it holds, and its name.
EM_JS(void, page_track,
      (const char* number, std::size_t number_size, std::size_t line, std::size_t lines, const char* name,
       std::size_t name_size),
      {
        Module.onTrack(HEAPU8.subarray(number, number + number_size), line, lines,
                       HEAPU8.subarray(name, name + name_size));
      });

// Gathers bytes into blocks for page_output.
class BlockSink final : public trovink::Sink {
 public:
  static constexpr std::size_t kBlock = 4 << 20;
  explicit BlockSink(int kind) : kind_(kind), block_(new char[kBlock]) {}

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      const std::size_t n = size < kBlock - used_ ? size : kBlock - used_;
      std::memcpy(block_.get() + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == kBlock) flush();
    }
    return true;
  }
  void flush() {
    if (used_ > 0) page_output(kind_, block_.get(), used_);
    used_ = 0;
  }

 private:
  int kind_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

// Takes no bytes: the listing's own cost, for measuring it.
class NullSink final : public trovink::Sink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

// The decoding of a listing, line by line, into the shown text: a line
// ends at its line feed, and a carriage return just before it is dropped.
// Most lines of a listing are events whose bytes are all below 0x80: while
// no text is open they are shown as they are, without the decoder.  Before
// the decoder reads a line, it reads the lines passed over since the last
// event line among them, for where a text stands (listing_lines.h).
class ShownSink final : public trovink::Sink {
 public:
  ShownSink(trovink::web::Shown& shown, trovink::texts::Texts texts, bool sixteen)
      : shown_(shown), decoder_(texts, sixteen) {}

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
      if ((shown_.lines() & 0xffff) == 0) page_progress(shown_.lines());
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
    if ((shown_.lines() & 0xffff) == 0) page_progress(shown_.lines());
  }

  trovink::web::Shown& shown_;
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
};

// What the listing is made of: the file, its name and the choices.
struct Choices {
  int total_time = 0;
  int bits = 32;
  int texts = 0;  // automatic, japanese, western, utf-8
};

trovink::Outcome list(std::string_view bytes, const std::string& name, const Choices& choices, trovink::Sink& listing) {
  trovink::MemorySource file(bytes);
  trovink::Options options;
  options.time_mode = choices.total_time ? trovink::TimeMode::total : trovink::TimeMode::delta;
  options.widths = choices.bits == 16 ? trovink::Widths::i16 : trovink::Widths::i32;
  return trovink::list(options, name, &file, listing);
}

void tell(const trovink::Outcome& o) {
  page_outcome(o.exit_code, o.reached_end && o.ends_inside_track, o.track, o.track_count,
               static_cast<double>(o.track_data_read), o.track_length,
               o.reached_end ? static_cast<double>(o.bytes_after_last_track) : 0);
}

trovink::texts::Texts texts_of(int texts) {
  return texts >= 0 && texts <= 3 ? static_cast<trovink::texts::Texts>(texts) : trovink::texts::Texts::automatic;
}

// A made-up file of every common kind of event, some texts among them, for
// warming up: the browser compiles the module's hot code fully only once it
// has run for a while.
std::string warm_up_file() {
  std::string track;
  const auto put = [&track](std::initializer_list<int> bytes) {
    for (int b : bytes) track += static_cast<char>(b);
  };
  put({0, 0xff, 3, 4, 'w', 'a', 'r', 'm'});
  for (int i = 0; i < 6000; ++i) {
    const int key = 36 + i % 48;
    put({i % 3, 0x90 | (i % 16), key, 100, 1, key, 0, 2, 0x80 | (i % 16), key, 64});
    put({0, 0xb0 | (i % 16), i % 128, i % 100, 0, 0xe0, i % 128, 64, 0, 0xc0, i % 128});
    if (i % 50 == 0) put({0, 0xf0, 9, 0x41, 0x10, 0x42, 0x12, 0x40, 0, 0x7f, 0, 0x41, 0xf7});
    if (i % 40 == 0) put({0, 0xff, 5, 6, 0x82, 0xb3, 0x82, 0xad, 0x82, 0xe7});  // さくら
    if (i % 40 == 20) put({0, 0xff, 1, 6, 'C', 'a', 'f', 0xe9, ' ', 'R'});
  }
  put({0, 0xff, 0x2f, 0});
  std::string file("MThd\0\0\0\6\0\1\0\1\1\xe0MTrk", 18);
  for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(track.size() >> shift);
  return file + track;
}

}  // namespace

// One file's listing as the page shows it.
struct View {
  std::string bytes;  // the file
  std::string name;
  Choices choices;
  trovink::web::Shown shown;
  std::vector<std::uint32_t> found;  // the filter's lines
  std::string needle;                // the filter's needle, as searched
  bool exact = false;
  std::vector<std::uint32_t> marks;
  std::string scratch;
};

extern "C" {

EMSCRIPTEN_KEEPALIVE View* trovink_view() { return new View; }

EMSCRIPTEN_KEEPALIVE void trovink_view_free(View* s) { delete s; }

// Room for the file's `size` bytes, which the page then writes there.
EMSCRIPTEN_KEEPALIVE char* trovink_file(View* s, std::size_t size) {
  s->bytes.assign(size, '\0');
  return s->bytes.data();
}

// Lists the file as `trovink [/t] NAME` (or trovink16) would and decodes
// the listing for the page, its texts as `texts` picks (automatic,
// japanese, western, utf-8); tells the outcome (page_outcome) and returns
// the exit code.  With `measure` set the listing goes nowhere.
EMSCRIPTEN_KEEPALIVE int trovink_show(View* s, const char* name, int total_time, int bits, int texts, int measure) {
  s->name = name;
  s->choices = {total_time, bits == 16 ? 16 : 32, texts};
  s->shown = trovink::web::Shown();
  s->found.clear();
  s->needle.clear();
  if (measure) {
    NullSink none;
    const trovink::Outcome outcome = list(s->bytes, s->name, s->choices, none);
    tell(outcome);
    return outcome.exit_code;
  }
  // A file gives about a line for every three or four of its bytes.
  s->shown.reserve(s->bytes.size() / 3 + 64);
  ShownSink shown(s->shown, texts_of(texts), s->choices.bits == 16);
  const trovink::Outcome outcome = list(s->bytes, s->name, s->choices, shown);
  shown.finish();
  tell(outcome);
  return outcome.exit_code;
}

// Lists, shows and searches a made-up file a few times, and forgets it.
EMSCRIPTEN_KEEPALIVE void trovink_warm_up(View* s) {
  s->bytes = warm_up_file();
  for (int i = 0; i < 4; ++i) {
    trovink_show(s, "warm.mid", i & 1, 32, 0, 0);
    s->shown.find("roland", false);
    s->shown.find("Roland", true);
  }
  *s = View();
}

// Shows the file as a listing that trovink wrote (a saved listing; by
// trovink16 when `sixteen`).
EMSCRIPTEN_KEEPALIVE void trovink_show_listing(View* s, int texts, int sixteen) {
  s->choices.texts = texts;
  s->shown = trovink::web::Shown();
  s->found.clear();
  s->needle.clear();
  ShownSink shown(s->shown, texts_of(texts), sixteen != 0);
  shown.write(s->bytes.data(), s->bytes.size());
  shown.finish();
}

// The listing's bytes again, to page_output in blocks (kind 1).
EMSCRIPTEN_KEEPALIVE int trovink_save(View* s) {
  BlockSink out(1);
  const int exit = list(s->bytes, s->name, s->choices, out).exit_code;
  out.flush();
  return exit;
}

// The text as shown, UTF-8 with LF line ends, to page_output (kind 3).
EMSCRIPTEN_KEEPALIVE void trovink_save_shown(View* s) {
  s->shown.each_piece([](const char* data, std::size_t size) { page_output(3, data, size); });
}

EMSCRIPTEN_KEEPALIVE std::size_t trovink_lines(View* s) { return s->shown.lines(); }

EMSCRIPTEN_KEEPALIVE void trovink_tracks(View* s) {
  for (const trovink::web::Track& t : s->shown.tracks())
    page_track(t.number.data(), t.number.size(), t.line, t.lines, t.name.data(), t.name.size());
}

// The lines that hold the UTF-8 `needle`, ignoring case unless `exact`;
// returns how many.
EMSCRIPTEN_KEEPALIVE std::size_t trovink_filter(View* s, const char* needle, int exact) {
  s->exact = exact != 0;
  s->found = s->shown.find(needle, s->exact);
  s->needle = trovink::web::search_form(needle, s->exact);
  return s->found.size();
}

// The filter's lines, in order (trovink_filter's count of them).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* trovink_found(View* s) { return s->found.data(); }

// Rows `first` to first + count - 1 of the whole listing, or of the
// filter's lines when `filtered`, to page_row; with `marked` each with the
// places that the filter's needle matches.
EMSCRIPTEN_KEEPALIVE void trovink_rows(View* s, std::size_t first, std::size_t count, int filtered, int marked) {
  const std::size_t total = filtered ? s->found.size() : s->shown.lines();
  for (std::size_t i = first; i < first + count && i < total; ++i) {
    const std::size_t line = filtered ? s->found[i] : i;
    const std::string_view text = s->shown.line(line, s->scratch);
    s->marks.clear();
    if (marked) trovink::web::matches_in(text, s->needle, s->exact, s->marks);
    page_row(i, line, text.data(), text.size(), s->marks.data(), s->marks.size());
  }
}

}  // extern "C"
