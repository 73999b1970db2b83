// trovink-utf8 against a decoder of its own written with glibc's iconv(3):
// every two-byte line, lines of random pieces, and the listings of the
// example and of every fixture.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode.h"
#include "input.h"
#include "output.h"
#include "support.h"
#include "trovink.h"

namespace trovink::utf8::test {
namespace {

// `bytes` converted by iconv, or false when iconv refuses them.
bool convert(const char* from, const char* to, const std::string& bytes, std::string& out) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open ") + from);
  std::string in = bytes;
  out.assign(4 * in.size() + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return ok;
}

// The rules as iconv gives them: CP932 as glibc reads it but for its
// user-defined area (the private-use code points U+E000 to U+F8FF, which
// glibc gives no other code), UTF-8 as glibc accepts it, else Windows-1252
// byte by byte with U+FFFD where glibc has no character.
std::string reference_line(const std::string& line) {
  std::string out;
  if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return line;
  if (convert("CP932", "UTF-8", line, out)) {
    std::string utf32;
    convert("UTF-8", "UTF-32LE", out, utf32);
    bool private_use = false;
    for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
      const unsigned u = static_cast<unsigned char>(utf32[i]) | static_cast<unsigned char>(utf32[i + 1]) << 8 |
                         static_cast<unsigned char>(utf32[i + 2]) << 16;
      private_use |= u >= 0xE000 && u <= 0xF8FF;
    }
    if (!private_use) return out;
  }
  std::string utf32;
  if (convert("UTF-8", "UTF-32LE", line, utf32)) return line;
  out.clear();
  for (const char c : line) {
    std::string one;
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += convert("WINDOWS-1252", "UTF-8", std::string(1, c), one) ? one : "\uFFFD";
  }
  return out;
}

// A whole input: lines end at LF, a CR before it dropped.
std::string reference(const std::string& bytes) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::size_t end = lf;
    if (end > start && bytes[end - 1] == '\r') --end;
    out += reference_line(bytes.substr(start, end - start)) + "\n";
  }
  return out + reference_line(bytes.substr(start));
}

TEST(Utf8Reference, EveryTwoByteLine) {
  std::string line(2, '\0');
  int cp932 = 0;
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0; second < 0x100; ++second) {
      line[0] = static_cast<char>(first);
      line[1] = static_cast<char>(second);
      Rule rule;
      ASSERT_EQ(decode_line(line, &rule), reference_line(line)) << std::hex << first << " " << second;
      cp932 += rule == Rule::cp932;
    }
  }
  // The double-byte codes of CP932.TXT outside the user-defined area, and
  // the 63 half-width katakana before each byte that is one or is ASCII.
  EXPECT_EQ(cp932, 7724 + 63 * (63 + 128));
}

// Lines of pieces of every kind, at random: CP932 characters, UTF-8, single
// bytes of any value, CRs and line feeds.
TEST(Utf8Reference, RandomLines) {
  const char* const pieces[] = {
      "a", " ", "\\", "~", "\r", "\n", "\r\n", "\r\n", "\x95\x5C", "\x83\x5C", "\x87\x40", "\xFB\xFC",
      "\xED\x40", "\xB1", "\xDF", "\x82\xB3", "\xE3\x81\x95", "\xC3\xBC", "\xC2\xA9", "\xF0\x9F\x8E\xB5",
      "\xED\xA0\x80", "\xF0\x40", "\xF9\xFC",
  };
  std::mt19937 random(13);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    const int n = static_cast<int>(random() % 200);
    for (int i = 0; i < n; ++i) {
      if (random() % 4 == 0)
        in += static_cast<char>(random() % 256);
      else
        in += pieces[random() % std::size(pieces)];
    }
    const std::string expected = reference(in);
    ASSERT_EQ(filter_bytes(in, 16, 1 + random() % 40), expected) << testing::PrintToString(in);
    ASSERT_EQ(filter_bytes(in), expected) << testing::PrintToString(in);
  }
}

std::string listing(const std::string& path, const char* mode) {
  trovink::Options options;
  if (mode != nullptr && std::string_view(mode) == "/t") options.time_mode = trovink::TimeMode::total;
  const auto file = trovink::FileSource::open(path.c_str());
  trovink::StringSink out;
  trovink::i32::list(options, path, file.get(), out);
  return out.text;
}

// The example and every fixture, listed by trovink in both time modes.
TEST(Utf8Reference, ListingsOfTheExampleAndTheFixtures) {
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  std::vector<std::filesystem::path> files{top / "examples" / "example.mid"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top / "tests" / "fixtures"))
    if (entry.is_regular_file()) files.push_back(entry.path());
  int non_ascii = 0;
  for (const auto& file : files) {
    for (const char* mode : {static_cast<const char*>(nullptr), "/t"}) {
      const std::string bytes = listing(file.string(), mode);
      ASSERT_FALSE(bytes.empty()) << file;
      EXPECT_TRUE(filter_bytes(bytes) == reference(bytes)) << file;
      non_ascii += std::any_of(bytes.begin(), bytes.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
  }
  EXPECT_GT(non_ascii, 0);  // the example's Japanese at least
  const std::string example = filter_bytes(listing((top / "examples" / "example.mid").string(), nullptr));
  EXPECT_NE(example.find("lyric  =さくら\n"), std::string::npos);
}

}  // namespace
}  // namespace trovink::utf8::test
