// The listing of examples/example.mid, the one that the README shows: the
// program's whole output against the committed listing (tests/expected/
// example.txt, Shift_JIS with CR LF, as the program writes it), and the
// README's block against that listing, so that neither can drift.
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

constexpr const char* kExample = "examples/example.mid";
constexpr const char* kExpected = "tests/expected/example.txt";

class Example : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Example);

TEST_P(Example, ListsTheCommittedListing) {
  const std::string file = read_project_file(kExample);
  MemorySource source(file);
  const Listing r = list_source(GetParam(), &source, kExample);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, read_project_file(kExpected));
}

// The README's example block: the indented lines from the first one after
// the line that starts "Its listing" up to the next paragraph, without their
// indentation; the blank line in the listing stands in the block too.
std::string readme_example() {
  std::istringstream readme(read_project_file("README.md"));
  std::vector<std::string> block;
  bool after_intro = false;
  for (std::string line; std::getline(readme, line);) {
    if (!after_intro) {
      after_intro = line.starts_with("Its listing");
    } else if (line.starts_with("    ")) {
      block.push_back(line.substr(4));
    } else if (line.empty()) {
      if (!block.empty()) block.push_back(line);
    } else if (!block.empty()) {
      break;
    }
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  std::string text;
  for (const auto& line : block) text += line + "\n";
  return text;
}

TEST(Example, TheReadmeShowsTheCommittedListing) {
  const std::string shown = readme_example();
  ASSERT_FALSE(shown.empty()) << "no example block after \"Its listing\" in README.md";
  EXPECT_EQ(sjis(shown), read_project_file(kExpected));
}

}  // namespace
}  // namespace trovink::test
