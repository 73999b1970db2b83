// Every row of the name tables through a listing: tests/tables/tables.mid
// holds an event for each row (the instruments of every program number,
// every controller with the values that name themselves, the note names and
// the drums of every key, every manufacturer ID, the texts of the Roland,
// Kawai, Korg, Yamaha and universal exclusive messages by the bytes that
// choose them, every meta type), and its listing, tests/tables/tables.txt
// (the same by trovink and trovink16), is compared whole: a changed entry of
// any table changes it.  The fixture is built here;
// TROVINK_WRITE_FIXTURES=1 writes it and its listing anew (for a change that
// is meant, read the difference of the listings).  It stands apart from
// tests/fixtures, every file of which the page's test shows whole, for its
// 16,000 lines.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

// An exclusive event of `hex` (its data after F0, F7 included).
std::string exclusive(const std::string& hex) {
  const std::string data = bytes(hex);
  return "00 f0 " + ::trovink::test::hex(vlq(data.size())) + " " + hex + "\n";
}

std::string tables_fixture() {
  std::string channel;
  for (int program = 0; program < 128; ++program) channel += "00 c0 " + hex_byte(program) + "\n";
  for (int controller = 0; controller < 128; ++controller)
    for (int value : {0x00, 0x01, 0x02, 0x40, 0x7f})
      channel += "00 b0 " + hex_byte(controller) + " " + hex_byte(value) + "\n";
  for (int key = 0; key < 128; ++key) channel += "00 90 " + hex_byte(key) + " 40\n";
  for (int key = 0; key < 128; ++key) channel += "00 99 " + hex_byte(key) + " 40\n";
  channel += "00 ff 2f 00";

  std::string makers;
  for (int id = 0; id < 128; ++id) makers += exclusive(hex_byte(id) + " 00 f7");
  for (int second : {0x00, 0x01, 0x02, 0x20, 0x21, 0x40})
    for (int third = 0; third < 128; ++third) makers += exclusive("00 " + hex_byte(second) + " " + hex_byte(third) + " f7");
  makers += "00 ff 2f 00";

  // The bytes that choose a text: each position swept over 00 to 7f.
  std::string texts;
  const auto sweep = [&](const std::string& before, const std::string& after) {
    for (int v = 0; v < 128; ++v) texts += exclusive(before + " " + hex_byte(v) + " " + after + " f7");
  };
  for (int area : {0x00, 0x01, 0x10, 0x1a, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2f, 0x30})
    sweep("41 10 42 12 40 " + hex_byte(area), "00 00");
  sweep("41 10 42 12", "00 00 00");
  sweep("41 10 42", "40 00 00 00");
  sweep("41 10 16 12", "00 00 00");
  for (int area : {0x02, 0x03, 0x04, 0x05, 0x08, 0x10, 0x40, 0x50, 0x51}) sweep("41 10 16 12 " + hex_byte(area), "00 00");
  sweep("41 10 16 12 10 00", "00");
  sweep("41 10 16", "00 00 00 00");
  for (const char* maker : {"40", "42", "43", "7e", "7f"}) {
    sweep(maker, "00 00 00 00");
    sweep(std::string(maker) + " 00", "00 00 00");
    sweep(std::string(maker) + " 7f", "00 00 00");
    sweep(std::string(maker) + " 00 00", "00 00");
    sweep(std::string(maker) + " 10 00", "00 00");
    sweep(std::string(maker) + " 7f 01", "00 00");
    sweep(std::string(maker) + " 7f 04", "00 00");
  }
  texts += "00 ff 2f 00";

  std::string meta;
  for (int type = 0; type < 128; ++type) meta += "00 ff " + hex_byte(type) + " 03 41 07 a1\n";
  meta += "00 ff 2f 00";
  return smf({channel, makers, texts, meta});
}

class Tables : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Tables);

TEST_P(Tables, EveryRowListsAsTheCommittedListing) {
  const std::string file = tables_fixture();
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  const std::filesystem::path fixture = top / "tests" / "tables" / "tables.mid";
  const std::filesystem::path expected = top / "tests" / "tables" / "tables.txt";
  MemorySource source(file);
  const Listing r = list_source(GetParam(), &source, "tables.mid");
  EXPECT_EQ(r.code, 0);
  if (const char* w = std::getenv("TROVINK_WRITE_FIXTURES"); w != nullptr && std::string(w) == "1") {
    std::ofstream(fixture, std::ios::binary) << file;
    std::ofstream(expected, std::ios::binary) << r.out;
  }
  ASSERT_TRUE(read_project_file("tests/tables/tables.mid") == file)
      << fixture << " is not what the test builds: TROVINK_WRITE_FIXTURES=1 writes it";
  EXPECT_TRUE(r.out == read_project_file("tests/tables/tables.txt"))
      << "the listing of " << fixture << " differs from " << expected;
}

}  // namespace
}  // namespace trovink::test
