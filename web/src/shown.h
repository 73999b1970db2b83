// A listing as the page shows it: the UTF-8 text of every line, kept in
// blocks of whole lines, the tracks the listing holds, and the search of
// the filter.  A line is kept without its leading spaces (most lines of a
// listing begin with a right-aligned time column), which its entry counts,
// and with a line feed after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovink::web {

struct Track {
  std::string number;      // as the listing writes it
  std::uint32_t line = 0;  // its "track N data length=" line
  std::uint32_t lines = 0; // the listing lines it holds, to its end line
  std::string name;        // the first line of its first track_n= text
};

class Shown {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  // Room for about `lines` lines.
  void reserve(std::size_t lines) { starts_.reserve(lines); }
  // Adds the next line, without its line end.
  void add(std::string_view line);
  // The same for a line that begins with a space and is all ASCII, the
  // listing's most common line; 16 bytes from `p` may be read (to `limit`).
  void add_plain(const char* p, std::size_t n, const char* limit) {
    if ((in_track_ && !named_) || blocks_.empty() || p + n + 16 > limit ||
        blocks_.back().size - blocks_.back().used < n + 16) {
      add(std::string_view(p, n));
      return;
    }
    after_rule_ = false;
    std::size_t spaces = leading_spaces(p, n);
    Block& b = blocks_.back();
    starts_.push_back(static_cast<std::uint32_t>(b.used) | static_cast<std::uint32_t>(spaces) << kOffsetBits);
    copy16(b.data.get() + b.used, p + spaces, n - spaces);
    b.data[b.used + n - spaces] = '\n';
    b.used += n - spaces + 1;
  }
  // No more lines; `ended` tells whether the last one had a line feed.
  void finish(bool ended);

  std::size_t lines() const { return starts_.size(); }
  // Whether the last line had a line feed.
  bool ended() const { return ended_; }
  // Line i without its line feed; `scratch` holds it when its leading
  // spaces are to be put back.
  std::string_view line(std::size_t i, std::string& scratch) const;
  const std::vector<Track>& tracks() const { return tracks_; }
  // Lines [from, to) in order, each to `take(spaces, rest)`: its leading
  // spaces and the rest of it, read where it is kept.
  template <class F>
  void each_line(std::size_t from, std::size_t to, F&& take) const {
    constexpr std::uint32_t kOffset = (std::uint32_t{1} << kOffsetBits) - 1;
    to = std::min(to, starts_.size());
    if (from >= to) return;
    auto b = std::upper_bound(blocks_.begin(), blocks_.end(), from, [](std::size_t v, const Block& x) { return v < x.first; }) - 1;
    const std::uint32_t* starts = starts_.data();
    for (std::size_t i = from; i < to; ++b) {
      // The lines of block b, the last of them ending where it is used to.
      const std::size_t end = b + 1 != blocks_.end() ? (b + 1)->first : starts_.size();
      const std::size_t stop = std::min(to, end);
      const char* data = b->data.get();
      for (; i < stop; ++i) {
        const std::size_t at = starts[i] & kOffset;
        const std::size_t next = i + 1 < end ? starts[i + 1] & kOffset : b->used;
        take(std::size_t{starts[i] >> kOffsetBits}, std::string_view(data + at, next - at - 1));
      }
    }
  }
  // The text as shown: each line and a line feed (the last line's only
  // when it had one), in pieces of about kBlock bytes.
  template <class F>
  void each_piece(F&& take) const {
    std::string piece;
    std::string scratch;
    for (std::size_t i = 0; i < lines(); ++i) {
      piece += line(i, scratch);
      if (i + 1 < lines() || ended_) piece += '\n';
      if (piece.size() >= kBlock) {
        take(piece.data(), piece.size());
        piece.clear();
      }
    }
    if (!piece.empty()) take(piece.data(), piece.size());
  }

  // The lines that hold `needle`: ignoring case (simple case folding)
  // unless `exact`.  An empty needle or one with a line feed holds none.
  std::vector<std::uint32_t> find(std::string_view needle, bool exact) const;

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t used = 0;
    std::uint32_t first = 0;  // its first line
  };
  void note_track(std::string_view line);
  static std::size_t leading_spaces(const char* p, std::size_t n);
  static void copy16(char* to, const char* from, std::size_t n);

  std::vector<Block> blocks_;
  // Each line's offset in its block (kOffsetBits) and its leading spaces.
  static constexpr unsigned kOffsetBits = 20;
  static constexpr std::uint32_t kMaxSpaces = (std::uint32_t{1} << (32 - kOffsetBits)) - 1;
  std::vector<std::uint32_t> starts_;
  std::vector<Track> tracks_;
  bool ended_ = true;
  bool after_rule_ = false;  // the line before began with "----------"
  bool in_track_ = false;
  bool named_ = false;
};

// Where `needle` (folded already, unless `exact`) is in `line`: pairs of
// byte offsets, start and end, of each match that does not overlap the one
// before it.
void matches_in(std::string_view line, std::string_view needle, bool exact, std::vector<std::uint32_t>& ranges);

// The needle as the search takes it: folded unless `exact`.
std::string search_form(std::string_view needle, bool exact);

}  // namespace trovink::web
