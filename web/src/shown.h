// A listing as the page shows it: the UTF-8 text of every line, kept in
// blocks of whole lines (each line followed by a line feed), the tracks the
// listing holds, and the search of the filter.
#pragma once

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

  // Adds the next line, without its line end.
  void add(std::string_view line);
  // No more lines; `ended` tells whether the last one had a line feed.
  void finish(bool ended);

  std::size_t lines() const { return starts_.size(); }
  // Line i without its line feed.
  std::string_view line(std::size_t i) const;
  const std::vector<Track>& tracks() const { return tracks_; }

  // The text as shown: each line and a line feed (the last line's only
  // when it had one), a block at a time.
  template <class F>
  void each_block(F&& take) const {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      std::size_t n = blocks_[b].used;
      if (b + 1 == blocks_.size() && !ended_ && n > 0) --n;
      take(blocks_[b].data.get(), n);
    }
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

  std::vector<Block> blocks_;
  std::vector<std::uint32_t> starts_;  // each line's offset in its block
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
