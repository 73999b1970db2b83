// The way back from the UTF-8 of listing/texts.h: a text's characters as
// the bytes of the encoding it was read in, for a listing edited as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/texts.h"

namespace trovink::texts {

class Encoder {
 public:
  Encoder();
  // Appends the bytes of the UTF-8 `s` in `encoding` (ascii: as
  // Shift_JIS, the program's own words) to `out`; false with the first
  // character it can't write (its code point in `bad`, and its offset in
  // `s`), or a U+FFFD (a byte lost when the listing was saved as UTF-8).
  // CP932's duplicate codes (the NEC and IBM rows) come back as the first
  // of them in code order.
  bool encode(std::string_view s, Encoding encoding, std::string& out, std::uint32_t& bad, std::size_t& at) const;

 private:
  std::vector<std::pair<std::uint16_t, std::uint16_t>> cp932_;  // code point, code; by code point
};

// The name of an encoding, for a message.
const char* name_of(Encoding encoding);

// Where the file's own text stands on the lines of a listing that
// trovink-utf8 converted, fed in order (listing_lines.h tells where texts
// stand in trovink's listing: the same places): the file name after
// "filename=", a RIFF chunk name after "form  type=" or "chunk ID=", a meta
// event's text after its label, and a line that a text runs on over (one
// after a text's that is no event line, track header or track-end line).
// Everything else on a line is the program's own words.
class TextPlaces {
 public:
  // Where the text on `line` (without its line end) begins; line.size()
  // where it holds none.
  std::size_t text_begin(std::string_view line);

 private:
  bool first_ = true;
  bool in_text_ = false;
};

}  // namespace trovink::texts
