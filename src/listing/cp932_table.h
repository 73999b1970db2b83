// The decoding tables of the text decoder (listing/texts.h), as constant data (cp932_table.cpp,
// written by tools/gen-cp932.py).
#pragma once

#include <cstdint>

namespace trovink::texts::table {

// Double-byte codes: lead bytes 81-9F and E0-FC, second bytes 40-FC.
inline constexpr int kLeads = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
inline constexpr int kTrails = 0xFC - 0x40 + 1;

// The row of a lead byte in kCp932Double, or -1 when the byte leads no
// double-byte code.
constexpr int lead_row(unsigned char c) {
  if (c >= 0x81 && c <= 0x9F) return c - 0x81;
  if (c >= 0xE0 && c <= 0xFC) return c - 0xE0 + (0x9F - 0x81 + 1);
  return -1;
}

// The code point of the double-byte code (lead, trail) at
// [lead_row(lead)][trail - 0x40]; 0 where CP932 has no character.
extern const std::uint16_t kCp932Double[kLeads][kTrails];

// Windows-1252 of the bytes 80-9F, U+FFFD for its undefined ones.
extern const std::uint16_t kCp1252High[32];

}  // namespace trovink::texts::table
