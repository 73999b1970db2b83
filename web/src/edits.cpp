#include "edits.h"

#include <algorithm>

namespace trovink::web {

void Edits::reset(std::size_t lines) {
  lines_ = lines;
  pieces_.clear();
  if (lines > 0) pieces_.push_back(Piece{0, lines, -1});
  texts_.clear();
  undo_.clear();
  redo_.clear();
  changed();
}

bool Edits::edited() const {
  return lines_ == 0 ? !pieces_.empty() : !(pieces_.size() == 1 && pieces_[0] == Piece{0, lines_, -1});
}

void Edits::changed() {
  starts_.clear();
  std::size_t row = 0;
  for (const Piece& p : pieces_) {
    starts_.push_back(row);
    row += p.typed < 0 ? p.count : 1;
  }
  rows_ = row;
}

std::size_t Edits::piece_at(std::size_t row) const {
  if (row >= rows_) return pieces_.size();
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin()) - 1;
}

Edits::Row Edits::at(std::size_t row) const {
  const std::size_t i = piece_at(row);
  if (i == pieces_.size()) return {};
  const Piece& p = pieces_[i];
  if (p.typed >= 0) return {0, &texts_[static_cast<std::size_t>(p.typed)]};
  return {p.from + (row - starts_[i]), nullptr};
}

std::size_t Edits::row_of(std::size_t line) const {
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    if (p.typed < 0 && line < p.from + p.count) return starts_[i] + (line < p.from ? 0 : line - p.from);
  }
  return rows_;
}

std::size_t Edits::split(std::size_t row) {
  const std::size_t i = piece_at(row);
  if (i == pieces_.size() || starts_[i] == row) return i;
  const std::size_t into = row - starts_[i];
  Piece rest = pieces_[i];
  rest.from += into;
  rest.count -= into;
  pieces_[i].count = into;
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
  changed();
  return i + 1;
}

void Edits::keep() {
  undo_.push_back(pieces_);
  redo_.clear();
}

bool Edits::replace(std::size_t row, std::string_view text) {
  if (row >= rows_) return false;
  keep();
  const std::size_t i = split(row);
  split(row + 1);
  texts_.emplace_back(text);
  pieces_[i] = Piece{0, 1, static_cast<std::int64_t>(texts_.size() - 1)};
  changed();
  return true;
}

bool Edits::insert(std::size_t row, std::string_view text) {
  if (row > rows_) return false;
  keep();
  const std::size_t i = split(row);
  texts_.emplace_back(text);
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), Piece{0, 1, static_cast<std::int64_t>(texts_.size() - 1)});
  changed();
  return true;
}

bool Edits::erase(std::size_t row) {
  if (row >= rows_) return false;
  keep();
  const std::size_t i = split(row);
  split(row + 1);
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
  changed();
  return true;
}

bool Edits::undo() {
  if (undo_.empty()) return false;
  redo_.push_back(std::move(pieces_));
  pieces_ = std::move(undo_.back());
  undo_.pop_back();
  changed();
  return true;
}

bool Edits::redo() {
  if (redo_.empty()) return false;
  undo_.push_back(std::move(pieces_));
  pieces_ = std::move(redo_.back());
  redo_.pop_back();
  changed();
  return true;
}

}  // namespace trovink::web
