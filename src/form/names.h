// name_table: the one constant table of names that the lister prints and
// its readers (the rebuild, the song's summary) read back, in four sections:
//     0 to 127   the instrument rows of the program numbers
//   128 to 255   the names of the one-byte manufacturer IDs 00 to 7F
//   256 to 356   the three-byte manufacturer IDs 00 00 00 to 00 00 64
//   357 to 372   the three-byte manufacturer IDs 00 20 00 to 00 20 0F
//   373 to 454   the drum names of the keys 27 to 108
// An empty entry is the empty text.  The sections are form/channel_names.h
// and form/sysex_names.h.
#pragma once

#include <array>
#include <cstddef>

#include "form/channel_names.h"
#include "form/sysex_names.h"

namespace trovink::form {

inline constexpr int kInstrumentBase = 0;
inline constexpr int kOneByteIdBase = 128;
inline constexpr int kThreeByte00Base = 256;
inline constexpr int kThreeByte20Base = 357;
inline constexpr int kDrumBase = 373;
inline constexpr int kNameTableSize = 455;

// The drum name of key k stands at k + kDrumKeyOffset.
inline constexpr int kFirstDrumKey = 27;
inline constexpr int kLastDrumKey = 108;
inline constexpr int kDrumKeyOffset = kDrumBase - kFirstDrumKey;  // 346

namespace detail {

template <std::size_t N>
constexpr int put(std::array<const char*, kNameTableSize>& t, int at, const std::array<const char*, N>& section) {
  for (std::size_t i = 0; i < N; ++i) t[static_cast<std::size_t>(at) + i] = section[i];
  return at + static_cast<int>(N);
}

consteval std::array<const char*, kNameTableSize> assemble() {
  std::array<const char*, kNameTableSize> t{};
  int at = kInstrumentBase;
  at = put(t, at, instrument_rows);
  if (at != kOneByteIdBase) throw "instrument section out of place";
  at = put(t, at, one_byte_id_names);
  if (at != kThreeByte00Base) throw "one-byte ID section out of place";
  at = put(t, at, three_byte_00_names);
  if (at != kThreeByte20Base) throw "three-byte 00 00 section out of place";
  at = put(t, at, three_byte_20_names);
  if (at != kDrumBase) throw "three-byte 00 20 section out of place";
  at = put(t, at, drum_names);
  if (at != kNameTableSize) throw "drum section out of place";
  for (const char* s : t)
    if (s == nullptr) throw "name_table has a hole";
  return t;
}

}  // namespace detail

inline constexpr std::array<const char*, kNameTableSize> name_table = detail::assemble();

// The length of each name, so that it goes out without a scan for its end.
// No name holds a line feed.
inline constexpr std::array<unsigned char, kNameTableSize> name_sizes = [] {
  std::array<unsigned char, kNameTableSize> sizes{};
  for (std::size_t i = 0; i < kNameTableSize; ++i) {
    std::size_t n = 0;
    for (const char* c = name_table[i]; *c; ++c, ++n)
      if (*c == '\n') throw "a line feed in a name";
    if (n > 255) throw "a name longer than 255 bytes";
    sizes[i] = static_cast<unsigned char>(n);
  }
  return sizes;
}();

}  // namespace trovink::form
