/*
 * Joins the separate name sections into one flat table during compilation, then measures each name
 * from the finished table. Both results are constexpr, so a throw reached on the way stops the
 * build.
 */
#include "decode/tables.h"

#include <cstddef>

#include "decode/channel_names.h"
#include "decode/sysex_names.h"

namespace trovink {

namespace {

template <std::size_t N>
constexpr int put(std::array<const char*, kNameTableSize>& t, int at, const std::array<const char*, N>& section) {
  for (std::size_t i = 0; i < N; ++i) t[static_cast<std::size_t>(at) + i] = section[i];
  return at + static_cast<int>(N);
}

constexpr std::array<const char*, kNameTableSize> assemble() {
  // Entries start null, so the last loop can tell an unfilled one from an empty name.
  std::array<const char*, kNameTableSize> t{};
  int at = kInstrumentBase;
  at = put(t, at, instrument_rows);
  if (at != kOneByteIdBase) throw "instrument section out of place";
  at = put(t, at, one_byte_id_names);
  // 128 + 128 entries must end at 256; a section that grows or shrinks needs the later bases moved
  // too.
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

}  // namespace

// The header's extern declaration gives this constexpr table external linkage.
constexpr std::array<const char*, kNameTableSize> name_table = assemble();

constexpr std::array<unsigned char, kNameTableSize> name_sizes = [] {
  std::array<unsigned char, kNameTableSize> sizes{};
  for (std::size_t i = 0; i < kNameTableSize; ++i) {
    std::size_t n = 0;
    for (const char* c = name_table[i]; *c; ++c, ++n)
      if (*c == '\n') throw "a line feed in a name";
    // The size is stored in one byte, where 256 would wrap to 0.
    if (n > 255) throw "a name longer than 255 bytes";
    sizes[i] = static_cast<unsigned char>(n);
  }
  return sizes;
}();

}  // namespace trovink
