// The listing of examples/example.mid, the one that the documents show: the
// program's whole output against the committed listing (tests/expected/
// example.txt, Shift_JIS with CR LF, as the program writes it), and the
// blocks of doc/listing.md and the README against that listing, so that
// none can drift.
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

// The indented block after the line "<!-- listing: NAME -->" of a Markdown
// file, without its indentation, up to the next line that is neither
// indented nor blank; the blank line in the listing stands in the block too.
std::string marked_block(const std::string& file, const std::string& name) {
  std::istringstream text(read_project_file(file));
  const std::string marker = "<!-- listing: " + name + " -->";
  std::vector<std::string> block;
  bool after_marker = false;
  for (std::string line; std::getline(text, line);) {
    if (!after_marker) {
      after_marker = line == marker;
    } else if (line.starts_with("    ")) {
      block.push_back(line.substr(4));
    } else if (line.empty()) {
      if (!block.empty()) block.push_back(line);
    } else {
      break;
    }
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  std::string out;
  for (const auto& line : block) out += line + "\n";
  return out;
}

// doc/listing.md shows the whole listing; the README's sample is a run of
// whole lines of it.
TEST(Example, TheDocumentsShowTheCommittedListing) {
  const std::string expected = read_project_file(kExpected);
  const std::string whole = marked_block("doc/listing.md", "example");
  ASSERT_FALSE(whole.empty()) << "no block after <!-- listing: example --> in doc/listing.md";
  EXPECT_EQ(sjis(whole), expected);
  const std::string sample = marked_block("README.md", "sample");
  ASSERT_FALSE(sample.empty()) << "no block after <!-- listing: sample --> in README.md";
  const std::string sample_bytes = sjis(sample);
  const std::size_t at = ("\r\n" + expected).find("\r\n" + sample_bytes);
  EXPECT_NE(at, std::string::npos) << "README.md's sample is not a run of lines of " << kExpected << ":\n" << sample;
}

}  // namespace
}  // namespace trovink::test
