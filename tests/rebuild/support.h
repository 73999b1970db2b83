// What trovink-midi's tests share: MIDI files built from hexadecimal text,
// the small file most tables edit, the project's own files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/round_trip.h"

namespace trovink::rebuild {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string unhex(std::string_view hex) {
  std::string s;
  int high = -1;
  for (const char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      s += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  return s;
}

inline std::string be32(std::size_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string header(int tracks) { return unhex("4d546864 00000006 0001") + unhex(tracks == 1 ? "0001" : "0002") + unhex("01e0"); }
inline std::string track(std::string_view data_hex) {
  const std::string data = unhex(data_hex);
  return "MTrk" + be32(data.size()) + data;
}
// A track chunk with a declared length of its own.
inline std::string track(std::string_view data_hex, std::size_t length) { return "MTrk" + be32(length) + unhex(data_hex); }

// A small file with the common kinds of event (its listing is in the tests
// below): a name, a tempo, a GS reset; a program, notes under running status
// in two channels, a control change and a bend.
inline constexpr std::string_view kTrack0 = "00ff0304536f6e67 00ff510307a120 00f00a4110421240007f0041f7 00ff2f00";
inline constexpr std::string_view kTrack1 =
    "00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00040 00ff2f00";
inline std::string base() { return header(2) + track(kTrack0) + track(kTrack1); }

inline std::string replace(std::string s, std::string_view from, std::string_view to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << "not in the listing: " << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The MIDI files of the project: the examples, the fixtures, the fuzzer's
// seeds, the tables' file.
inline std::vector<fs::path> project_files() {
  std::vector<fs::path> files;
  for (const char* dir : {"examples", "tests/fixtures", "fuzz/seeds", "tests/tables"})
    for (const auto& e : fs::directory_iterator(fs::path(TROVINK_SOURCE_DIR) / dir))
      if (e.path().extension() == ".mid") files.push_back(e.path());
  return files;
}

}  // namespace trovink::rebuild
