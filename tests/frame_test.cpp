#include "support.h"

namespace trovink::test {
namespace {

class Frame : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Frame);

TEST_P(Frame, ListsAFileWithOneTrack) {
  const auto result = list(GetParam(), smf({"00 ff 2f 00"}));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, expect_listing(1, "track 0 data length=4\n        0 meta t=x2f l=x 0 endtrack\n---------- track 0 end\n"));
}

}  // namespace
}  // namespace trovink::test
