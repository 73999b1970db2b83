// The variable-length numbers of a track (decode/number.h): what each of
// its three readers gets from the same bytes, at 32 bits (a delta time, a
// meta length) and at 16 (an exclusive length in trovink16).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/number.h"

namespace trovink::test {
namespace {

// Reads `bytes` (then -1, the end of input) as one number in U; how many
// bytes were taken, and whether the number ended before the input.
template <typename U>
bool read(const std::vector<int>& bytes, U& value, std::size_t& taken) {
  taken = 0;
  value = 0;
  return read_number(
      [&] {
        const int c = taken < bytes.size() ? bytes[taken] : -1;
        ++taken;
        return c;
      },
      value);
}

TEST(VariableLengthNumber, ThirtyTwoAndSixteenBits) {
  struct Case {
    std::vector<int> bytes;
    bool ends;             // the number ends before the input
    std::size_t taken;     // reads, the -1 at the end included
    std::uint32_t long32;  // the value as an unsigned long
    std::uint16_t int16;   // as trovink16's unsigned
  };
  const std::vector<Case> cases = {
      {{0x00}, true, 1, 0, 0},
      {{0x7F, 0x55}, true, 1, 0x7F, 0x7F},  // one byte; what follows is not read
      {{0x81, 0x00}, true, 2, 0x80, 0x80},
      {{0xFF, 0x7F}, true, 2, 0x3FFF, 0x3FFF},
      {{0x81, 0x80, 0x00}, true, 3, 0x4000, 0x4000},
      {{0x83, 0xFF, 0x7F}, true, 3, 0xFFFF, 0xFFFF},
      {{0x84, 0x80, 0x00}, true, 3, 0x10000, 0x0000},  // bit 16 lost at 16 bits
      {{0xFF, 0xFF, 0xFF, 0x7F}, true, 4, 0x0FFFFFFF, 0xFFFF},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, true, 5, 0xFFFFFFFF, 0xFFFF},
      {{0x90, 0x80, 0x80, 0x80, 0x00}, true, 5, 0, 0},  // bit 32 lost
      {{0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, true, 6, 0x10204081, 0x4081},  // no limit on the bytes
      {{}, false, 1, 0, 0},                               // end of input at once
      {{0x81}, false, 2, 1, 1},                           // inside the number: what was read so far
      {{0xFF, 0xFF}, false, 3, 0x3FFF, 0x3FFF},
  };
  for (const Case& c : cases) {
    std::uint32_t long32 = 0;
    std::uint16_t int16 = 0;
    std::size_t taken32 = 0, taken16 = 0;
    const std::string what = testing::PrintToString(c.bytes);
    EXPECT_EQ(read(c.bytes, long32, taken32), c.ends) << what;
    EXPECT_EQ(read(c.bytes, int16, taken16), c.ends) << what;
    EXPECT_EQ(taken32, c.taken) << what;
    EXPECT_EQ(taken16, c.taken) << what;
    EXPECT_EQ(long32, c.long32) << what;
    EXPECT_EQ(int16, c.int16) << what;
  }
}

}  // namespace
}  // namespace trovink::test
