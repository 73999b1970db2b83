#include "rebuild/like_diff.h"

#include <algorithm>

namespace trovink::rebuild::like {

namespace {

// The two sequences: the original's lines and the edited listing's, both
// from the second line on.
class Lines {
 public:
  Lines(const OriginalLines& a, const EditedListing& b)
      : a_(a.entries()), segments_(b.segments()), b_(b), n_(a.count() - 1), m_(b.lines() - 1) {
    // The first segment of each stretch of 4096 lines, for segment().
    first_.resize(static_cast<std::size_t>((b.lines() >> kBucket) + 1), 0);
    std::size_t s = 0;
    for (std::size_t i = 0; i < first_.size(); ++i) {
      const std::uint64_t line = std::uint64_t{i} << kBucket;
      while (s + 1 < segments_.size() && segments_[s + 1].line <= line) ++s;
      first_[i] = s;
    }
  }
  std::uint64_t n() const { return n_; }
  std::uint64_t m() const { return m_; }
  std::uint64_t a(std::uint64_t i) const { return OriginalLines::hash(a_[static_cast<std::size_t>(i + 1)]); }
  std::uint64_t b(std::uint64_t j) const { return b_.hash(j + 1); }
  // Where b's line j is a copy of a's line i, how many lines from there on
  // the copy holds (both taken forward), else 0.
  std::uint64_t run(std::uint64_t i, std::uint64_t j) const {
    const Segment& s = segment(j + 1);
    if (!s.copy || s.from + (j + 1 - s.line) != i + 1) return 0;
    return s.line + s.count - (j + 1);
  }
  // The same backward: how many lines up to i and j (both included).
  std::uint64_t run_back(std::uint64_t i, std::uint64_t j) const {
    const Segment& s = segment(j + 1);
    if (!s.copy || s.from + (j + 1 - s.line) != i + 1) return 0;
    return j + 1 - s.line + 1;
  }
  // The snake from (x, y): how far it goes.
  void follow(std::int64_t& x, std::int64_t& y, std::int64_t an, std::int64_t bm, std::uint64_t head) const {
    while (x < an && y < bm) {
      const std::uint64_t i = head + static_cast<std::uint64_t>(x), j = head + static_cast<std::uint64_t>(y);
      const Segment& s = segment(j + 1);
      const std::uint64_t off = j + 1 - s.line;
      std::uint64_t hb;
      if (s.copy) {
        if (s.from + off == i + 1) {  // on the copy's own diagonal: all of it at once
          const std::int64_t k = std::min({static_cast<std::int64_t>(s.count - off), an - x, bm - y});
          x += k;
          y += k;
          continue;
        }
        hb = OriginalLines::hash(a_[static_cast<std::size_t>(s.from + off)]);
      } else {
        hb = b_.own_hash(s.from + off);
      }
      if (a(i) != hb) return;
      ++x;
      ++y;
    }
  }

 private:
  static constexpr int kBucket = 12;
  const Segment& segment(std::uint64_t line) const {
    std::size_t s = first_[static_cast<std::size_t>(line >> kBucket)];
    while (s + 1 < segments_.size() && segments_[s + 1].line <= line) ++s;
    return segments_[s];
  }

  const std::vector<std::uint64_t>& a_;
  const std::vector<Segment>& segments_;
  const EditedListing& b_;
  std::uint64_t n_, m_;
  std::vector<std::size_t> first_;
};

// The forward search and the way back, its rows kept as Row (32 bits where
// the lines are fewer than 2^31, halving what the rows hold); the matches
// it finds join `matches`.  False where it takes more than `most` steps.
template <class Row>
bool search(const Lines& l, std::uint64_t head, std::int64_t an, std::int64_t bm, std::uint64_t most,
            std::vector<Match>& matches) {
  const std::int64_t max = std::min<std::int64_t>(an + bm, static_cast<std::int64_t>(most));
  const std::int64_t offset = max + 1;
  std::vector<std::int64_t> v(static_cast<std::size_t>(2 * max + 3), 0);
  // The steps between the rows kept: about the square root of half the
  // steps at most, so that the rows kept and those of one stretch of steps
  // (made again on the way back) hold about as many values each.
  std::int64_t every = 8;
  while (2 * every * every < max) ++every;
  auto at = [&](std::int64_t k) -> std::int64_t& { return v[static_cast<std::size_t>(offset + k)]; };
  // Step d of the forward search, from v as it stands before it; true when
  // it reaches the end.
  auto step = [&](std::int64_t d) {
    for (std::int64_t k = -d; k <= d; k += 2) {
      // Lines of a not in b first: the earliest line of a that matches is
      // the one taken.
      std::int64_t x = k == -d || (k != d && at(k - 1) < at(k + 1)) ? at(k + 1) : at(k - 1) + 1;
      std::int64_t y = x - k;
      l.follow(x, y, an, bm, head);
      at(k) = x;
      if (x >= an && y >= bm) return true;
    }
    return false;
  };
  // v over -d..d before step d.
  auto row = [&](std::int64_t d, std::vector<Row>& out) {
    out.resize(static_cast<std::size_t>(2 * d + 1));
    std::transform(v.begin() + (offset - d), v.begin() + (offset + d + 1), out.begin(),
                   [](std::int64_t x) { return static_cast<Row>(x); });
  };
  std::vector<std::vector<Row>> kept;  // the rows of the steps 0, every, 2 every, ...
  std::int64_t found = -1;
  for (std::int64_t d = 0; d <= max && found < 0; ++d) {
    if (d % every == 0) row(d, kept.emplace_back());
    if (step(d)) found = d;
  }
  if (found < 0) return false;

  // Back along the path: the diagonals are the matches.  The rows of each
  // block of steps come again from the block's first.
  std::vector<std::vector<Row>> block(static_cast<std::size_t>(every));
  std::int64_t block_first = -1;
  auto row_of = [&](std::int64_t d) -> const std::vector<Row>& {
    const std::int64_t first = d / every * every;
    if (first != block_first) {
      std::fill(v.begin(), v.end(), 0);
      const std::vector<Row>& r = kept[static_cast<std::size_t>(first / every)];
      std::copy(r.begin(), r.end(), v.begin() + (offset - first));
      const std::int64_t last = std::min(first + every - 1, found);
      for (std::int64_t e = first; e <= last; ++e) {
        row(e, block[static_cast<std::size_t>(e - first)]);
        if (e < last) step(e);
      }
      block_first = first;
    }
    return block[static_cast<std::size_t>(d - first)];
  };
  std::int64_t x = an, y = bm;
  auto diagonal = [&](std::int64_t to_x, std::int64_t to_y) {
    const std::int64_t count = std::min(x - to_x, y - to_y);
    if (count > 0)
      matches.push_back(Match{1 + head + static_cast<std::uint64_t>(x - count), 1 + head + static_cast<std::uint64_t>(y - count),
                              static_cast<std::uint64_t>(count)});
  };
  for (std::int64_t d = found; d > 0; --d) {
    const std::vector<Row>& prev = row_of(d);  // v before step d, over -d..d
    auto p = [&](std::int64_t k) { return static_cast<std::int64_t>(prev[static_cast<std::size_t>(k + d)]); };
    const std::int64_t k = x - y;
    const std::int64_t prev_k = k == -d || (k != d && p(k - 1) < p(k + 1)) ? k + 1 : k - 1;
    const std::int64_t prev_x = p(prev_k);
    const std::int64_t prev_y = prev_x - prev_k;
    diagonal(prev_x, prev_y);
    x = prev_x;
    y = prev_y;
  }
  diagonal(0, 0);
  return true;
}

}  // namespace

bool match_lines(const OriginalLines& oa, const EditedListing& ob, std::uint64_t most, std::vector<Match>& matches) {
  matches.clear();
  const Lines l(oa, ob);
  const std::uint64_t n = l.n(), m = l.m();
  // The common ends.
  std::uint64_t head = 0;
  while (head < n && head < m) {
    const std::uint64_t r = l.run(head, head);
    if (r > 0) {
      head += std::min({r, n - head, m - head});
      continue;
    }
    if (l.a(head) != l.b(head)) break;
    ++head;
  }
  std::uint64_t tail = 0;
  while (tail < n - head && tail < m - head) {
    const std::uint64_t r = l.run_back(n - 1 - tail, m - 1 - tail);
    if (r > 0) {
      tail += std::min({r, n - head - tail, m - head - tail});
      continue;
    }
    if (l.a(n - 1 - tail) != l.b(m - 1 - tail)) break;
    ++tail;
  }
  if (head > 0) matches.push_back(Match{1, 1, head});
  const std::int64_t an = static_cast<std::int64_t>(n - head - tail), bm = static_cast<std::int64_t>(m - head - tail);
  auto finish = [&] {
    if (tail > 0) matches.push_back(Match{1 + n - tail, 1 + m - tail, tail});
    std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) { return x.a < y.a; });
    return true;
  };
  if (an == 0 || bm == 0) return finish();

  const bool found = an + bm < std::int64_t{0x7FFFFFFF} ? search<std::int32_t>(l, head, an, bm, most, matches)
                                                        : search<std::int64_t>(l, head, an, bm, most, matches);
  return found && finish();
}

}  // namespace trovink::rebuild::like
