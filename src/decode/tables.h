// name_table: the one constant table of names that the decoders share, in four
// sections:
//     0 to 127   the instrument rows of the program numbers
//   128 to 255   the names of the one-byte manufacturer IDs 00 to 7F
//   256 to 356   the three-byte manufacturer IDs 00 00 00 to 00 00 64
//   357 to 372   the three-byte manufacturer IDs 00 20 00 to 00 20 0F
//   373 to 454   the drum names of the keys 27 to 108
// An empty entry is the empty text.
#pragma once

#include <array>

namespace trovink {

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

extern const std::array<const char*, kNameTableSize> name_table;

// The length of each name, so that it goes out without a scan for its end.
// No name holds a line feed.
extern const std::array<unsigned char, kNameTableSize> name_sizes;

}  // namespace trovink
