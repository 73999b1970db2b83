#include "shown.h"

#include <algorithm>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "casefold.h"
#include "form/words.h"

namespace trovink::web {

namespace {

constexpr std::string_view kRule = "----------";
constexpr std::string_view kTrack = form::kTrack;
constexpr std::string_view kLength = form::kDataLength;
constexpr std::string_view kTrackName = " meta t=x 3 l=";
constexpr std::string_view kTrackNameText = form::kTrackName;

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Whether an event line's kind word, after its time column, is a meta
// event's, of type 3.
bool is_track_name(std::string_view line) {
  // Steps over the time column, then back one byte to the space before the kind word. In "  12
  // meta t=x 3 l=4" i stops at 5 and the comparison starts at 4, so the same words later in a line
  // do not count.
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '-' || (line[i] >= '0' && line[i] <= '9'))) ++i;
  return i > 0 && line[i - 1] == ' ' && line.substr(i - 1, kTrackName.size()) == kTrackName;
}

// The first place at or after `from` where `pat` (two bytes or more) is in
// `text`, or npos.  Sixteen places at a time: those whose first and last
// bytes are the pattern's are compared whole.
std::size_t find_in(std::string_view text, std::string_view pat, std::size_t from) {
  const std::size_t n = pat.size();
  if (n == 0 || text.size() < n) return std::string_view::npos;
  const std::size_t last_start = text.size() - n;
  const char* t = text.data();
  std::size_t i = from;
#ifdef __wasm_simd128__
  if (n >= 2) {
    const v128_t first = wasm_i8x16_splat(pat[0]);
    const v128_t last = wasm_i8x16_splat(pat[n - 1]);
    // The bound keeps both loads inside the text: the second ends at i + n + 15, which is at most
    // text.size(). The places left over go to the loop below.
    for (; i + 16 <= last_start + 1; i += 16) {
      const v128_t a = wasm_i8x16_eq(wasm_v128_load(t + i), first);
      const v128_t b = wasm_i8x16_eq(wasm_v128_load(t + i + n - 1), last);
      // Clearing the lowest bit each time tries the candidates in ascending order, so the first
      // match is the one returned.
      for (std::uint32_t mask = wasm_i8x16_bitmask(wasm_v128_and(a, b)); mask != 0; mask &= mask - 1) {
        const std::size_t at = i + __builtin_ctz(mask);
        if (std::memcmp(t + at + 1, pat.data() + 1, n - 2) == 0) return at;
      }
    }
  }
#endif
  for (; i <= last_start; ++i) {
    const void* hit = std::memchr(t + i, pat[0], last_start + 1 - i);
    if (!hit) return std::string_view::npos;
    i = static_cast<const char*>(hit) - t;
    if (std::memcmp(t + i + 1, pat.data() + 1, n - 1) == 0) return i;
  }
  return std::string_view::npos;
}

std::size_t count_newlines(const char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
#ifdef __wasm_simd128__
  const v128_t lf = wasm_i8x16_splat('\n');
  for (; i + 16 <= n; i += 16)
    count += __builtin_popcount(wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p + i), lf)));
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// Adds to `out` each line of `text` (whole lines, each ending in a line
// feed; the first is line `first`) that holds `pat`.
void lines_holding(std::string_view text, std::string_view pat, std::uint32_t first, std::vector<std::uint32_t>& out) {
  std::size_t counted = 0;
  std::uint32_t line = first;
  for (std::size_t at = find_in(text, pat, 0); at != std::string_view::npos; at = find_in(text, pat, counted)) {
    line += static_cast<std::uint32_t>(count_newlines(text.data() + counted, at - counted));
    out.push_back(line);
    const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
    if (!end) break;
    counted = static_cast<const char*>(end) - text.data() + 1;
    ++line;
  }
}

}  // namespace

// The spaces at the start of the n bytes at p, 16 of which may be read.
std::size_t Shown::leading_spaces(const char* p, std::size_t n) {
  std::size_t i = 0;
#ifdef __wasm_simd128__
  const v128_t space = wasm_i8x16_splat(' ');
  for (; i < n; i += 16) {
    // The complement also sets the upper 16 bits, which stand for no byte, hence the mask.
    const std::uint32_t other = ~wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p + i), space)) & 0xffff;
    if (other) {
      i += __builtin_ctz(other);
      break;
    }
  }
  // The last load may have counted spaces beyond the line's end.
  if (i > n) i = n;
  // Spaces over the limit are not lost: the caller stores them as part of the text.
  if (i > kMaxSpaces) i = kMaxSpaces;
#else
  while (i < n && i < kMaxSpaces && p[i] == ' ') ++i;
#endif
  return i;
}

// Copies n bytes from `from` to `to` sixteen at a time: up to 15 bytes
// past either end are read and written.
void Shown::copy16(char* to, const char* from, std::size_t n) {
#ifdef __wasm_simd128__
  for (std::size_t i = 0; i < n; i += 16) wasm_v128_store(to + i, wasm_v128_load(from + i));
#else
  std::memcpy(to, from, n);
#endif
}

void Shown::add(std::string_view line) {
  // Must come before the line is entered, as it takes starts_.size() for this line's number.
  note_track(line);
  std::uint32_t spaces = 0;
  while (spaces < line.size() && spaces < kMaxSpaces && line[spaces] == ' ') ++spaces;
  const std::string_view rest = line.substr(spaces);
  const std::size_t need = rest.size() + 1;
  // A line is never split between blocks. One longer than kBlock gets a block of just its size,
  // which it fills, so the next line opens another.
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < need) {
    Block b;
    b.size = std::max(kBlock, need);
    b.data.reset(new char[b.size + 16]);  // and room for the last copy16
    b.first = static_cast<std::uint32_t>(starts_.size());
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  // The offset fits its 20 bits because every line starts below kBlock, even in an oversized
  // block, where the only start is 0. Offset 100 with 3 spaces is stored as 3 * 1048576 + 100 =
  // 3145828.
  starts_.push_back(static_cast<std::uint32_t>(b.used) | spaces << kOffsetBits);
  std::memcpy(b.data.get() + b.used, rest.data(), rest.size());
  b.data[b.used + rest.size()] = '\n';
  b.used += need;
}

void Shown::note_track(std::string_view line) {
  const bool rule = !line.empty() && line[0] == '-' && starts_with(line, kRule);
  const auto here = static_cast<std::uint32_t>(starts_.size());
  // A track's first line counts only straight after a line that began with the rule, so similar
  // words elsewhere open no track.
  if (after_rule_ && !line.empty() && line[0] == 't' && starts_with(line, kTrack)) {
    const std::size_t length = line.find(kLength);
    if (length != std::string_view::npos) {
      // A track still open when the next begins ends just before this line.
      if (in_track_) tracks_.back().lines = here - tracks_.back().line;
      Track t;
      t.number = std::string(line.substr(kTrack.size(), length - kTrack.size()));
      t.line = here;
      tracks_.push_back(std::move(t));
      in_track_ = true;
      named_ = false;
    }
  } else if (in_track_ && rule && line.size() > kRule.size()) {
    // "---------- track N end"
    tracks_.back().lines = here + 1 - tracks_.back().line;
    in_track_ = false;
  } else if (in_track_ && !named_ && is_track_name(line)) {
    const std::size_t meta = line.find(kTrackName);
    if (meta != std::string_view::npos) {
      const std::size_t text = line.find(kTrackNameText, meta);
      if (text != std::string_view::npos) {
        tracks_.back().name = std::string(line.substr(text + kTrackNameText.size()));
        // Set only once a text was found; until then later events of the track may still name it,
        // and add_plain hands its lines to add.
        named_ = true;
      }
    }
  }
  after_rule_ = rule;
}

void Shown::finish(bool ended) {
  ended_ = ended;
  if (in_track_) tracks_.back().lines = static_cast<std::uint32_t>(starts_.size()) - tracks_.back().line;
  in_track_ = false;
}

std::string_view Shown::line(std::size_t i, std::string& scratch) const {
  constexpr std::uint32_t kOffset = (std::uint32_t{1} << kOffsetBits) - 1;
  const auto b = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                  [](std::size_t v, const Block& x) { return v < x.first; }) - 1;
  const std::size_t start = starts_[i] & kOffset;
  const std::size_t spaces = starts_[i] >> kOffsetBits;
  // The next entry's offset marks this line's end only within the same block; otherwise the
  // block's used size does.
  const bool last_in_block = i + 1 == starts_.size() || (b + 1 != blocks_.end() && i + 1 == (b + 1)->first);
  const std::size_t end = last_in_block ? b->used : starts_[i + 1] & kOffset;
  const std::string_view rest(b->data.get() + start, end - start - 1);
  // Without spaces the view points into the block; with them it points into `scratch` and lasts
  // only until that is changed.
  if (spaces == 0) return rest;
  scratch.assign(spaces, ' ');
  scratch += rest;
  return scratch;
}

std::string search_form(std::string_view needle, bool exact) {
  if (exact) return std::string(needle);
  // Folding can lengthen the text, so room for the largest growth is made first and the string is
  // then cut to what was written.
  std::string folded(needle.size() * kFoldGrowth, '\0');
  folded.resize(fold_utf8(needle.data(), needle.data() + needle.size(), folded.data()) - folded.data());
  return folded;
}

std::vector<std::uint32_t> Shown::find(std::string_view needle, bool exact) const {
  std::vector<std::uint32_t> found;
  if (needle.empty() || needle.find('\n') != std::string_view::npos) return found;
  const std::string pat = search_form(needle, exact);
  // The blocks lack the leading spaces, so only a pattern that begins with a space can match among
  // them; any other is found in the blocks alone.
  if (pat[0] == ' ') {
    // A match may begin among a line's leading spaces: line by line.
    std::string scratch;
    std::vector<std::uint32_t> ranges;
    for (std::size_t i = 0; i < lines(); ++i) {
      matches_in(line(i, scratch), pat, exact, ranges);
      if (!ranges.empty()) found.push_back(static_cast<std::uint32_t>(i));
    }
    return found;
  }
  std::unique_ptr<char[]> folded;
  if (!exact) folded.reset(new char[kBlock * kFoldGrowth]);
  std::size_t folded_size = exact ? 0 : kBlock * kFoldGrowth;
  for (const Block& b : blocks_) {
    std::string_view text(b.data.get(), b.used);
    if (!exact) {
      // Only a block made for an overlong line can need more than the first buffer.
      if (b.used * kFoldGrowth > folded_size) {
        folded_size = b.used * kFoldGrowth;
        folded.reset(new char[folded_size]);
      }
      const char* end = fold_utf8(text.data(), text.data() + text.size(), folded.get());
      // Line numbers are counted in this folded text, so they rely on folding keeping every line
      // feed.
      text = std::string_view(folded.get(), end - folded.get());
    }
    if (pat.size() == 1) {
      // One byte: every line that holds it.
      std::uint32_t line = b.first;
      std::size_t from = 0;
      for (const char* hit; (hit = static_cast<const char*>(std::memchr(text.data() + from, pat[0], text.size() - from)));) {
        const std::size_t at = hit - text.data();
        line += static_cast<std::uint32_t>(count_newlines(text.data() + from, at - from));
        found.push_back(line);
        const void* end = std::memchr(hit, '\n', text.size() - at);
        if (!end) break;
        from = static_cast<const char*>(end) - text.data() + 1;
        ++line;
      }
    } else {
      // Blocks hold whole lines and the needle has no line feed, so no match crosses from one
      // block to the next. Taking the blocks in order leaves the found lines ascending.
      lines_holding(text, pat, b.first, found);
    }
  }
  return found;
}

void matches_in(std::string_view line, std::string_view needle, bool exact, std::vector<std::uint32_t>& ranges) {
  ranges.clear();
  if (needle.empty()) return;
  if (exact) {
    // Going on from the match's end keeps matches apart: "aa" in "aaa" gives only 0 and 2.
    for (std::size_t at = line.find(needle); at != std::string_view::npos; at = line.find(needle, at + needle.size())) {
      ranges.push_back(static_cast<std::uint32_t>(at));
      ranges.push_back(static_cast<std::uint32_t>(at + needle.size()));
    }
    return;
  }
  thread_local std::string folded;
  thread_local std::vector<std::uint32_t> origin;
  folded.resize(line.size() * kFoldGrowth);
  // One entry more than the folded bytes, since a match that ends with the text looks up the
  // offset just past its last byte.
  origin.resize(folded.size() + 1);
  folded.resize(fold_utf8(line.data(), line.data() + line.size(), folded.data(), origin.data()) - folded.data());
  for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + needle.size())) {
    // Folding may change a character's length in bytes, so places in the folded text are turned
    // back into offsets in the line as shown.
    ranges.push_back(origin[at]);
    ranges.push_back(origin[at + needle.size()]);
  }
}

}  // namespace trovink::web
