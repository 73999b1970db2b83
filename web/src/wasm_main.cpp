// The page's entry into the listing, run in the page's worker.  A Session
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

#include "decode.h"
#include "shown.h"
#include "trovink.h"

namespace {

// A block of bytes to the page: `kind` 1 the listing's bytes, 2 its
// standard error, 3 the text as shown.  The view is into this module's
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
class ShownSink final : public trovink::Sink {
 public:
  explicit ShownSink(trovink::web::Shown& shown) : shown_(shown) {}

  bool write(const char* data, std::size_t size) override {
    const char* end = data + size;
    while (data < end) {
      const char* lf = static_cast<const char*>(std::memchr(data, '\n', end - data));
      if (!lf) {
        partial_.append(data, end);
        break;
      }
      if (partial_.empty()) {
        line(data, lf);
      } else {
        partial_.append(data, lf);
        line(partial_.data(), partial_.data() + partial_.size());
        partial_.clear();
      }
      data = lf + 1;
    }
    return true;
  }

  // The listing has ended: a last line without a line feed is shown too.
  void finish() {
    const bool ended = partial_.empty();
    if (!ended) line(partial_.data(), partial_.data() + partial_.size(), false);
    shown_.finish(ended);
  }

 private:
  void line(const char* begin, const char* end, bool at_lf = true) {
    if (at_lf && end > begin && end[-1] == '\r') --end;
    const auto* b = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const std::size_t room = trovink::utf8::kMaxGrowth * (end - begin);
    if (text_.size() < room) text_.resize(room);
    const char* written = trovink::utf8::decode_line(b, e, text_.data());
    shown_.add(std::string_view(text_.data(), written - text_.data()));
    if ((shown_.lines() & 0xffff) == 0) page_progress(shown_.lines());
  }

  trovink::web::Shown& shown_;
  std::string partial_;
  std::string text_;
};

// Whatever name the command line gives, the file is the page's bytes.
class PageOpener final : public trovink::Opener {
 public:
  explicit PageOpener(std::string_view bytes) : bytes_(bytes) {}
  std::unique_ptr<trovink::Source> open(const char*) override {
    return std::make_unique<trovink::MemorySource>(bytes_);
  }

 private:
  std::string_view bytes_;
};

// What the listing is made of: the file, its name and the choices.
struct Choices {
  int total_time = 0;
  int bits = 32;
  int texts = 0;  // automatic, japanese, western, utf-8
};

int list(std::string_view bytes, const char* name, const Choices& choices, trovink::Sink& listing) {
  PageOpener files(bytes);
  BlockSink err(2);
  const char* program = choices.bits == 16 ? "trovink16" : "trovink";
  const char* with_switch[] = {program, "/t", name};
  const char* plain[] = {program, name};
  const int argc = choices.total_time ? 3 : 2;
  const char* const* argv = choices.total_time ? with_switch : plain;
  const int exit = choices.bits == 16 ? trovink::i16::run(argc, argv, files, listing, err)
                                      : trovink::i32::run(argc, argv, files, listing, err);
  err.flush();
  return exit;
}

}  // namespace

// One file's listing as the page shows it.
struct Session {
  std::string bytes;  // the file
  std::string name;
  Choices choices;
  trovink::web::Shown shown;
  std::vector<std::uint32_t> found;  // the filter's lines
  std::string needle;                // the filter's needle, as searched
  bool exact = false;
  std::vector<std::uint32_t> marks;
};

extern "C" {

EMSCRIPTEN_KEEPALIVE Session* trovink_session() { return new Session; }
EMSCRIPTEN_KEEPALIVE void trovink_session_free(Session* s) { delete s; }

// Room for the file's `size` bytes, which the page then writes there.
EMSCRIPTEN_KEEPALIVE char* trovink_file(Session* s, std::size_t size) {
  s->bytes.assign(size, '\0');
  return s->bytes.data();
}

// Lists the file as the command line `trovink [/t] NAME` (or trovink16)
// would and decodes the listing for the page; returns the exit code.
// `texts` picks how the file's texts read.  With `measure` set the listing
// goes nowhere.
EMSCRIPTEN_KEEPALIVE int trovink_show(Session* s, const char* name, int total_time, int bits, int texts, int measure) {
  s->name = name;
  s->choices = {total_time, bits == 16 ? 16 : 32, texts};
  s->shown = trovink::web::Shown();
  s->found.clear();
  s->needle.clear();
  if (measure) {
    NullSink none;
    return list(s->bytes, s->name.c_str(), s->choices, none);
  }
  ShownSink shown(s->shown);
  const int exit = list(s->bytes, s->name.c_str(), s->choices, shown);
  shown.finish();
  return exit;
}

// Shows the file as a listing that trovink wrote (a saved listing).
EMSCRIPTEN_KEEPALIVE void trovink_show_listing(Session* s, int texts) {
  s->choices.texts = texts;
  s->shown = trovink::web::Shown();
  s->found.clear();
  s->needle.clear();
  ShownSink shown(s->shown);
  shown.write(s->bytes.data(), s->bytes.size());
  shown.finish();
}

// The listing's bytes again, to page_output in blocks (kind 1).
EMSCRIPTEN_KEEPALIVE int trovink_save(Session* s) {
  BlockSink out(1);
  const int exit = list(s->bytes, s->name.c_str(), s->choices, out);
  out.flush();
  return exit;
}

// The text as shown, UTF-8 with LF line ends, to page_output (kind 3).
EMSCRIPTEN_KEEPALIVE void trovink_save_shown(Session* s) {
  s->shown.each_block([](const char* data, std::size_t size) { page_output(3, data, size); });
}

EMSCRIPTEN_KEEPALIVE std::size_t trovink_lines(Session* s) { return s->shown.lines(); }

EMSCRIPTEN_KEEPALIVE void trovink_tracks(Session* s) {
  for (const trovink::web::Track& t : s->shown.tracks())
    page_track(t.number.data(), t.number.size(), t.line, t.lines, t.name.data(), t.name.size());
}

// The lines that hold the UTF-8 `needle`, ignoring case unless `exact`;
// returns how many.
EMSCRIPTEN_KEEPALIVE std::size_t trovink_filter(Session* s, const char* needle, int exact) {
  s->exact = exact != 0;
  s->found = s->shown.find(needle, s->exact);
  s->needle = trovink::web::search_form(needle, s->exact);
  return s->found.size();
}

// The filter's lines, in order (trovink_filter's count of them).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* trovink_found(Session* s) { return s->found.data(); }

// Rows `first` to first + count - 1 of the whole listing, or of the
// filter's lines when `filtered`, to page_row; with `marked` each with the
// places that the filter's needle matches.
EMSCRIPTEN_KEEPALIVE void trovink_rows(Session* s, std::size_t first, std::size_t count, int filtered, int marked) {
  const std::size_t total = filtered ? s->found.size() : s->shown.lines();
  for (std::size_t i = first; i < first + count && i < total; ++i) {
    const std::size_t line = filtered ? s->found[i] : i;
    const std::string_view text = s->shown.line(line);
    s->marks.clear();
    if (marked) trovink::web::matches_in(text, s->needle, s->exact, s->marks);
    page_row(i, line, text.data(), text.size(), s->marks.data(), s->marks.size());
  }
}

}  // extern "C"
