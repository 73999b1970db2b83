// The columns of bars and clock time beside the lines shown, as
// trovink-utf8 --bars and --clock put them in front of its lines
// (song/columns.h): each event's first line its place and clock time,
// every other line as many spaces.
//
// A read of every line (and a second where the widths are measured event
// by event, as trovink-utf8 measures them) gathers the song's time lines
// and the columns' widths, and keeps the reader's state before every
// kStride-th line; the columns of a row are then those of its line read
// from the state kept before it, never more than kStride lines on.  Rows
// asked for in order read on from the last.  Nothing is read while the
// columns are off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "song/columns.h"
#include "song/events.h"
#include "song/quick.h"
#include "song/song.h"

namespace trovink::web {

class TimeColumns {
 public:
  static constexpr std::size_t kStride = 1024;

  TimeColumns() = default;
  // (What a pass over the rows holds refers to this one's song: not moved.)
  TimeColumns(TimeColumns&& o) noexcept { *this = std::move(o); }
  TimeColumns& operator=(TimeColumns&& o) noexcept {
    bars_ = o.bars_;
    clock_ = o.clock_;
    read_ = o.read_;
    song_ = std::move(o.song_);
    marks_ = std::move(o.marks_);
    columns_.reset();
    next_ = kNone;
    return *this;
  }

  // Which columns show; none: off.
  void set(bool bars, bool clock) {
    bars_ = bars;
    clock_ = clock;
  }
  bool on() const { return bars_ || clock_; }
  bool bars() const { return bars_; }
  bool clock() const { return clock_; }
  // The lines changed: read again when next asked.
  void forget() {
    read_ = false;
    marks_.clear();
    marks_.shrink_to_fit();
  }

  // Before rows are asked for: the `rows` lines read, where they are not
  // since forget(); `line(row, scratch)` gives a row's text (in `scratch`
  // or elsewhere), as trovink-utf8 shows it.  The rows after it are asked
  // for in any order, best ascending.
  template <class Line>
  void begin(std::size_t rows, Line&& line) {
    if (!read_) read(rows, line);
    columns_.emplace(song_, bars_, clock_);
    next_ = kNone;
  }
  // The columns of row `row` (of fewer than `rows`), appended to `out`.
  template <class Line>
  void append(std::size_t row, Line&& line, std::string& out) {
    if (next_ > row || row - next_ > kStride) {
      const std::size_t mark = row / kStride;
      reader_.set(marks_[mark]);
      next_ = mark * kStride;
    }
    for (; next_ <= row; ++next_) {
      const std::string_view text = line(next_, scratch_);
      reader_.read(reinterpret_cast<const unsigned char*>(text.data()), text.size(), e_);
    }
    const std::size_t blank = columns_->blank();
    if (e_.role != song::Role::event) {
      out.append(blank, ' ');
    } else if (blank != 0) {
      char text[song::EventColumns::kRoom];
      out.append(text, columns_->write(text, e_.track_index, e_.tick));
    }
  }
  // The memory kept for the columns, in bytes.
  std::size_t kept() const { return marks_.capacity() * sizeof(song::QuickReader::State); }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};

  template <class Line>
  void read(std::size_t rows, Line& line) {
    song_.begin();
    reader_.reset();
    marks_.clear();
    marks_.reserve(rows / kStride + 1);
    const auto bytes = [](std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); };
    // (A channel event's line, once the song has begun, counts by its tick
    // alone, as Song::take() takes it: read by its start.)
    bool begun = false;
    for (std::size_t row = 0; row < rows; ++row) {
      if (row % kStride == 0) marks_.push_back(reader_.state());
      const std::string_view text = line(row, scratch_);
      if (begun && reader_.channel_line(bytes(text), text.size())) {
        song_.take_plain(reader_.track_index(), reader_.tick());
        continue;
      }
      reader_.read(bytes(text), text.size(), e_);
      song_.take(e_, reader_.format(), reader_.division());
      begun = begun || e_.role == song::Role::track_header || e_.role == song::Role::event ||
              e_.role == song::Role::event_more;
    }
    if (!song_.take_widths()) {
      song_.begin_measure();
      reader_.reset();
      for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view text = line(row, scratch_);
        reader_.read(bytes(text), text.size(), e_);
        song_.measure(e_);
      }
    }
    read_ = true;
  }

  bool bars_ = false, clock_ = false;
  bool read_ = false;
  song::Song song_;
  std::vector<song::QuickReader::State> marks_;  // before rows 0, kStride, 2 kStride, ...
  song::QuickReader reader_{song::QuickReader::Words::utf8};
  song::EventLine e_;
  std::optional<song::EventColumns> columns_;
  std::size_t next_ = kNone;  // the row the reader reads next
  std::string scratch_;
};

}  // namespace trovink::web
