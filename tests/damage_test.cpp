// Damaged files: cut short anywhere, or with any one byte changed, a file is
// listed to an end with exit code 0 or 1, an output of at most 200 bytes per
// input byte plus 4096, and the listing's form kept (CR LF line ends, and a
// run that fails ends with its message line and writes no warning).
//
// tests/fixtures/damage.mid: a RIFF-wrapped file of two tracks with a track
// name, a tempo, a GS reset, drum notes under running status, a control
// change and a pitch bend, a text, an F7 escape and an F5 message with a
// data byte after it.  tests/fixtures/fuzz/ holds the inputs that the
// fuzzer has found faults with (its README says so).  A folder that these
// tests are told to list and that is missing fails them.
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

constexpr const char* kDamageFixture = "tests/fixtures/damage.mid";
constexpr const char* kFuzzFindings = "tests/fixtures/fuzz";

// What every listing keeps, whatever the file; `damage` tells which file it was.
testing::AssertionResult listed_to_an_end(Program program, const std::string& file, const std::string& damage) {
  for (const char* mode : {"/d", "/t"}) {
    const Listing r = list(program, file, mode);
    const std::string_view out = r.out;
    const auto failure = [&](const std::string& what) {
      return testing::AssertionFailure() << damage << ", " << mode << ": " << what << "; exit code " << r.code
                                         << ", output of " << out.size() << " bytes ending\n"
                                         << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    };
    if (r.code != 0 && r.code != 1) return failure("exit code neither 0 nor 1");
    if (out.size() > 200 * file.size() + 4096) return failure("output beyond 200 bytes per input byte + 4096");
    // Standard error holds no more than the warnings of a listing that ended well.
    if (r.code != 0 && !r.err.empty()) return failure("standard error written: " + r.err);
    if (!out.ends_with("\r\n")) return failure("last line without CR LF");
    for (std::size_t i = out.find('\n'); i != std::string_view::npos; i = out.find('\n', i + 1))
      if (i == 0 || out[i - 1] != '\r') return failure("a line feed without CR at offset " + std::to_string(i));
    if (r.code == 1 && !out.ends_with("trovink:can't read\r\n") && !out.ends_with("trovink:this file is not midi file\r\n"))
      return failure("exit code 1 without its message line");
  }
  return testing::AssertionSuccess();
}

class Damage : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Damage);

TEST_P(Damage, EveryPrefixOfTheExamplesFixturesAndSeeds) {
  std::vector<std::string> paths = project_files("examples", ".mid");
  paths.push_back(kDamageFixture);
  for (const auto& p : project_files("fuzz/seeds")) paths.push_back(p);
  for (const auto& p : project_files(kFuzzFindings)) paths.push_back(p);
  for (const auto& path : paths) {
    const std::string file = read_project_file(path);
    for (std::size_t n = 0; n <= file.size(); ++n)
      ASSERT_TRUE(listed_to_an_end(GetParam(), file.substr(0, n), path + " cut to " + std::to_string(n) + " bytes"));
  }
}

TEST_P(Damage, AFileArrivingAFewBytesAtATimeListsTheSame) {
  // Every buffer refill moves the fence of the track's data: the count of
  // the track's bytes must come out the same at every track end.  The
  // prefixes cut tracks short at every byte.
  std::vector<std::string> paths = project_files("examples", ".mid");
  paths.push_back(kDamageFixture);
  for (const auto& p : project_files("fuzz/seeds")) paths.push_back(p);
  for (const auto& path : paths) {
    const std::string file = read_project_file(path);
    for (std::size_t n = 0; n <= file.size(); n += 1 + n / 16)
      for (const char* mode : {"/d", "/t"}) {
        const std::string cut = file.substr(0, n);
        const Listing whole = list(GetParam(), cut, mode);
        const Listing trickled = list_trickling(GetParam(), cut, mode);
        ASSERT_EQ(trickled.code, whole.code) << path << " cut to " << n << " bytes, " << mode;
        ASSERT_EQ(trickled.out, whole.out) << path << " cut to " << n << " bytes, " << mode;
      }
  }
}

TEST_P(Damage, EveryOneByteChangeOfAFixture) {
  const std::string file = read_project_file(kDamageFixture);
  for (std::size_t at = 0; at < file.size(); ++at) {
    const auto old = static_cast<unsigned char>(file[at]);
    for (const unsigned value : {old ^ 0xFFu, 0x00u, 0x7Fu, 0x80u, 0xFFu}) {
      if (value == old) continue;
      std::string damaged = file;
      damaged[at] = static_cast<char>(value);
      ASSERT_TRUE(listed_to_an_end(GetParam(), damaged,
                                   std::string(kDamageFixture) + " with byte " + std::to_string(at) + " set to " +
                                       std::to_string(value)));
    }
  }
}

}  // namespace
}  // namespace trovink::test
