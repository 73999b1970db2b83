// Unicode's simple case folding over UTF-8 text: each character to its
// folded form, one character for one (ASCII, accented and full-width
// letters, Greek, Cyrillic and the rest), so that two texts that differ
// only in case fold to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovink::web {

struct CaseFold {
  char32_t from;
  char32_t to;
};
// Every code point from 0x80 up that folds, sorted by `from`.
extern const CaseFold kCaseFolds[];
extern const std::size_t kCaseFoldCount;

// A folded text takes at most this many bytes per byte of the text (a
// two-byte character may fold to a three-byte one).
inline constexpr std::size_t kFoldGrowth = 2;

// The folding of one code point.
char32_t fold(char32_t c);

// Writes the folding of the UTF-8 text [begin, end) at `out`, which has room
// for kFoldGrowth * (end - begin) bytes, and returns the end of what it
// wrote.  A byte that starts no valid character is copied as it is.  With
// `origin` set, origin[k] is the offset in the text of the character that
// gave written byte k, and origin[written] is end - begin.
char* fold_utf8(const char* begin, const char* end, char* out, std::uint32_t* origin = nullptr);

}  // namespace trovink::web
