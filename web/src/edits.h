// The lines of a listing as the user edited them: the listing's own lines
// in runs, and the lines typed in between, in order.  An edit replaces,
// puts in or takes out one line; each keeps the order before it, for undo
// and redo.  A row is a line's place in the edited listing, from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovink::web {

class Edits {
 public:
  // The listing's `lines` lines, none edited.
  void reset(std::size_t lines);

  std::size_t rows() const { return rows_; }
  bool edited() const;
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }

  // Row `row`: a line of the listing (its number from 0, `typed` null), or
  // the text typed in (`typed`).
  struct Row {
    std::size_t line = 0;
    const std::string* typed = nullptr;
  };
  Row at(std::size_t row) const;
  // The row that the listing's line `line` is at, or the one after where it
  // stood when it was taken out (rows() past the last).
  std::size_t row_of(std::size_t line) const;

  // The edits; false (nothing done) for a row out of range.  insert() puts
  // the line before `row` (at rows(), after the last).
  bool replace(std::size_t row, std::string_view text);
  bool insert(std::size_t row, std::string_view text);
  bool erase(std::size_t row);
  bool undo();
  bool redo();

  // Each run of the listing's lines [from, from + count) and each typed
  // line, in order, with the row it begins at.
  template <class Run, class Typed>
  void each(Run&& run, Typed&& typed) const {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const Piece& p = pieces_[i];
      if (p.typed < 0)
        run(starts_[i], p.from, p.count);
      else
        typed(starts_[i], texts_[static_cast<std::size_t>(p.typed)]);
    }
  }

 private:
  struct Piece {
    std::size_t from = 0, count = 1;  // a run of the listing's lines
    std::int64_t typed = -1;          // else texts_[typed], one row
    bool operator==(const Piece&) const = default;
  };
  // The piece that holds row `row` (pieces_.size() past the last).
  std::size_t piece_at(std::size_t row) const;
  // Splits the pieces so that one begins at `row`; returns its index.
  std::size_t split(std::size_t row);
  void changed();
  void keep();

  std::size_t lines_ = 0;
  std::size_t rows_ = 0;
  std::vector<Piece> pieces_;
  std::vector<std::size_t> starts_;  // the row each piece begins at
  std::vector<std::string> texts_;   // every line typed, kept for undo
  std::vector<std::vector<Piece>> undo_, redo_;
};

}  // namespace trovink::web
