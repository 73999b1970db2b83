// The manufacturer sections of name_table: the names printed for the one-byte
// and three-byte manufacturer IDs of exclusive messages.
#pragma once

#include <array>

namespace trovink {

// Entry n names the one-byte ID n (00 to 7F).
inline constexpr std::array<const char*, 128> one_byte_id_names = [] {
  std::array<const char*, 128> t{};
  for (auto& s : t) s = "";
  return t;
}();

// Entry n names the three-byte ID 00 00 n (n from 00 to 64).
inline constexpr std::array<const char*, 101> three_byte_00_names = [] {
  std::array<const char*, 101> t{};
  for (auto& s : t) s = "";
  return t;
}();

// Entry n names the three-byte ID 00 20 n (n from 00 to 0F).
inline constexpr std::array<const char*, 16> three_byte_20_names = [] {
  std::array<const char*, 16> t{};
  for (auto& s : t) s = "";
  return t;
}();

}  // namespace trovink
