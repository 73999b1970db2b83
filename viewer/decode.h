// One line of a listing as UTF-8 text.
//
// A line is decoded on its own, by the first rule that fits it:
//   ascii        all its bytes are below 0x80: they stay as they are;
//   cp932        it is CP932 (Shift_JIS with the NEC and IBM extensions, as
//                Windows writes it; see tools/gen-cp932.py for what counts);
//   utf8         it is UTF-8 already: it stays as it is;
//   windows1252  anything else: each byte of 0x80 and above is read as
//                Windows-1252 (its five undefined bytes as U+FFFD), the
//                others stay as they are.
// Bytes below 0x80 stand for themselves under every rule, so a line's bytes
// up to its first one of 0x80 or above come out as they are, whatever rule
// the rest of the line takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovink::utf8 {

enum class Rule { ascii, cp932, utf8, windows1252 };

// A line's UTF-8 takes at most this many bytes per byte of the line.
inline constexpr std::size_t kMaxGrowth = 3;

// Writes the UTF-8 text of the line [begin, end) (without its line end) at
// `out`, which has room for kMaxGrowth * (end - begin) bytes; returns the end
// of what it wrote.  `rule`, when not null, is set to the rule it took.
char* decode_line(const unsigned char* begin, const unsigned char* end, char* out, Rule* rule = nullptr);

// The same for a line held in a string.
std::string decode_line(std::string_view line, Rule* rule = nullptr);

}  // namespace trovink::utf8
