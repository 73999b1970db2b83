// What an input is: a MIDI file to list, or a listing to read.  One rule,
// for trovink-utf8 and the page alike: a MIDI file begins with "MThd", or
// with "RIFF" but for a listing's line "RIFF format"; anything else reads
// as a listing (whose messages tell when it is none).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace trovink::listing {

// How many bytes at the input's start tell it.
inline constexpr std::size_t kMidiPeek = 13;

inline bool is_midi_file(const unsigned char* p, std::size_t n) {
  if (n >= 4 && std::memcmp(p, "MThd", 4) == 0) return true;
  if (n < 4 || std::memcmp(p, "RIFF", 4) != 0) return false;
  const std::string_view rest(reinterpret_cast<const char*>(p + 4), n - 4);
  return rest != " format" && rest.substr(0, 8) != " format\n" && rest.substr(0, 9) != " format\r\n";
}

}  // namespace trovink::listing
