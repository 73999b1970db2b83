// The decoder against glibc's iconv(3): each encoding the rule chooses on
// every two-byte text, and the listings of the example and of every fixture
// with their texts read as Shift_JIS.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "listing/texts.h"
#include "io/input.h"
#include "text/writer.h"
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

// The private-use code points, which glibc gives the user-defined area of
// CP932 (the decoder reads it as no Shift_JIS).
bool private_use(const std::string& utf8) {
  std::string utf32;
  convert("UTF-8", "UTF-32LE", utf8, utf32);
  for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
    const unsigned u = static_cast<unsigned char>(utf32[i]) | static_cast<unsigned char>(utf32[i + 1]) << 8 |
                       static_cast<unsigned char>(utf32[i + 2]) << 16;
    if (u >= 0xE000 && u <= 0xF8FF) return true;
  }
  return false;
}

// A text as iconv reads it from `from`, byte by byte where it refuses the
// whole (each byte it refuses alone a U+FFFD); false for a Shift_JIS text
// that iconv refuses (the decoder's U+FFFD then stand for what iconv has no
// way to say).
bool reference_text(const char* from, const std::string& text, std::string& out) {
  if (convert(from, "UTF-8", text, out) && !private_use(out)) return true;
  if (std::string(from) == "CP932") return false;
  out.clear();
  for (const char c : text) {
    std::string one;
    out += convert(from, "UTF-8", std::string(1, c), one) ? one : "\uFFFD";
  }
  return true;
}

std::string decoded(const std::string& text, texts::Encoding encoding) {
  std::string out(texts::kMaxGrowth * text.size() + 8, '\0');
  const char* e = texts::decode_text(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                     texts::Reading{encoding, true, 0}, false, out.data());
  out.resize(static_cast<std::size_t>(e - out.data()));
  return out;
}

// Each encoding the rule may choose, on every text of two bytes.
TEST(Utf8Reference, EveryTwoByteText) {
  const struct {
    texts::Encoding encoding;
    const char* iconv;
  } encodings[] = {{texts::Encoding::shift_jis, "CP932"},
                   {texts::Encoding::windows1252, "WINDOWS-1252"},
                   {texts::Encoding::utf8, "UTF-8"}};
  std::string text(2, '\0');
  int cp932 = 0;
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0; second < 0x100; ++second) {
      text[0] = static_cast<char>(first);
      text[1] = static_cast<char>(second);
      for (const auto& e : encodings) {
        std::string expected;
        if (!reference_text(e.iconv, text, expected)) continue;
        cp932 += e.encoding == texts::Encoding::shift_jis;
        ASSERT_EQ(decoded(text, e.encoding), expected) << e.iconv << " " << std::hex << first << " " << second;
      }
    }
  }
  // The double-byte codes of CP932.TXT outside the user-defined area, and
  // the 63 half-width katakana before each byte that is one or is ASCII.
  EXPECT_EQ(cp932, 7724 + 63 * (63 + 128));
}

std::string listing(const std::string& path, const char* mode) {
  trovink::Options options;
  if (mode != nullptr && std::string_view(mode) == "/t") options.time_mode = trovink::TimeMode::total;
  const auto file = trovink::FileSource::open(path.c_str());
  trovink::StringSink out;
  trovink::i32::list(options, path, file.get(), out);
  return out.text;
}

// The example and every fixture, listed by trovink in both time modes and
// decoded with every text read as Shift_JIS: each line that iconv reads as
// CP932 whole reads the same.
TEST(Utf8Reference, ListingsOfTheExampleAndTheFixtures) {
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  std::vector<std::filesystem::path> files{top / "examples" / "example.mid"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top / "tests" / "fixtures"))
    if (entry.is_regular_file()) files.push_back(entry.path());
  int compared = 0;
  for (const auto& file : files) {
    for (const char* mode : {static_cast<const char*>(nullptr), "/t"}) {
      const std::string bytes = listing(file.string(), mode);
      ASSERT_FALSE(bytes.empty()) << file;
      const std::string out = texts::Decoder::decode(bytes, texts::Texts::japanese);
      std::size_t a = 0, b = 0;
      for (;;) {
        const std::size_t lf = bytes.find('\n', a), olf = out.find('\n', b);
        std::string line = bytes.substr(a, lf == std::string::npos ? std::string::npos : lf - a);
        if (!line.empty() && line.back() == '\r' && lf != std::string::npos) line.pop_back();
        const std::string shown = out.substr(b, olf == std::string::npos ? std::string::npos : olf - b);
        std::string expected;
        // A line with a line feed of a text in it is two lines of the output.
        if (line.find('\r') == std::string::npos && convert("CP932", "UTF-8", line, expected) &&
            !private_use(expected)) {
          EXPECT_EQ(shown, expected) << file;
          ++compared;
        }
        if (lf == std::string::npos || olf == std::string::npos) break;
        a = lf + 1;
        b = olf + 1;
      }
    }
  }
  EXPECT_GT(compared, 100);
  const std::string example = texts::Decoder::decode(listing((top / "examples" / "example.mid").string(), nullptr));
  EXPECT_NE(example.find("lyric  =さくら\n"), std::string::npos);
}

}  // namespace
}  // namespace trovink::utf8::test
