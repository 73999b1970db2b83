// What trovink-midi's tests share: the small file most tables edit, the
// project's own files; MIDI files are built with the builders of all the
// programs' tests (../support.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../support.h"
#include "rebuild/round_trip.h"

namespace trovink::rebuild {

namespace fs = std::filesystem;

// The MIDI files' builders that every program's tests share.
using trovink::test::big_endian;
using trovink::test::bytes;
using trovink::test::mthd;
using trovink::test::mtrk;

inline std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A small file with the common kinds of event (its listing is in the tests
// below): a name, a tempo, a GS reset; a program, notes under running status
// in two channels, a control change and a bend.
inline constexpr std::string_view kTrack0 = "00ff0304536f6e67 00ff510307a120 00f00a4110421240007f0041f7 00ff2f00";
inline constexpr std::string_view kTrack1 =
    "00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00040 00ff2f00";
inline std::string base() { return mthd(1, 2, 480) + mtrk(kTrack0) + mtrk(kTrack1); }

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
