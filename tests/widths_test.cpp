// Where trovink16's 16-bit integers show in the listing.
#include "support.h"

namespace trovink::test {
namespace {

// After the track-end line of track 32767, trovink16's track number wraps to
// -32768, which is below the announced count: it resumes with a chunk header.
TEST(Widths, TrackNumbersWrapAfter32767InTrovink16) {
  const std::string file = mthd(1, 1, 480) + mtrk("00 f6") + std::string(32767, '\0') + mtrk("00 f8");
  const auto narrow = list(Program::trovink16, file);
  EXPECT_EQ(narrow.code, 1);
  const std::string tail = sjis("---------- track 32767 end\ntrack -32768 data length=2\n        0 ﾀｲﾐﾝｸﾞｸﾛｯｸ\n"
                                "---------- track -32768 end\ntrovink:can't read\n");
  ASSERT_GE(narrow.out.size(), tail.size());
  EXPECT_EQ(narrow.out.substr(narrow.out.size() - tail.size()), tail);
  // The lines before are the same in both programs; trovink reads on.
  const auto wide = list(Program::trovink, file);
  EXPECT_EQ(wide.code, 0);
  const std::string before = narrow.out.substr(0, narrow.out.size() - tail.size());
  EXPECT_EQ(wide.out.substr(0, before.size()), before);
  EXPECT_NE(wide.out.find("---------- track 32768 end\r\n"), std::string::npos);
}

}  // namespace
}  // namespace trovink::test
