// The filter over whole inputs: line ends, lines across buffer and read
// boundaries, lines longer than the buffer, several inputs, and failures.
#include <gtest/gtest.h>

#include <string>

#include "texts.h"
#include "support.h"

namespace trovink::utf8::test {
namespace {

// The program's own words as the decoder reads them.
std::string words(const std::string& s) {
  std::string out(texts::kMaxGrowth * s.size() + 8, '\0');
  const char* e = texts::decode_words(reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                                      texts::Texts::automatic, out.data());
  out.resize(static_cast<std::size_t>(e - out.data()));
  return out;
}

// Buffer sizes and read sizes that put line ends, CR LF pairs and the
// eight- and sixteen-byte steps at every place of a boundary.
const std::size_t kBuffers[] = {16, 17, 23, 40, 64, 100, kBufferSize};
const std::size_t kChunks[] = {1, 3, 7, 1 << 16};

// The output of `bytes` must be `expected` whatever the buffer and read sizes.
void expect_filtered(const std::string& bytes, const std::string& expected) {
  for (const std::size_t buffer : kBuffers)
    for (const std::size_t chunk : kChunks)
      ASSERT_EQ(filter_bytes(bytes, buffer, chunk), expected) << "buffer " << buffer << ", reads of " << chunk;
}

TEST(Utf8Filter, LineEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\r\n", "\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\n\r\n\r\nabc\r\n", "\n\n\nabc\n"},
      {"lf only\nline\n", "lf only\nline\n"},
      {"lone\rCR\r\n", "lone\rCR\n"},    // a CR not before a line feed stays
      {"two\r\r\n", "two\r\n"},          // only the CR before the line feed goes
      {"last line", "last line"},        // no line feed is added
      {"ends in CR\r", "ends in CR\r"},  // nor is a last CR taken for one
      {"x\r\ny\r", "x\ny\r"},
      {"0123456\r\n01234567\r\n012345678\r\n", "0123456\n01234567\n012345678\n"},
      {"\x95\x5C\r\n\x95\x5C", "表\n表"},  // 表 and a last line without LF
      {"\x95\x5C\r\x95\x5C\r\n", "表\r表\n"},     // a lone CR inside a CP932 line
      {"F\xFCr\r", "Für\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    expect_filtered(c.in, c.out);
  }
  // Lines of every length up to 40: a CR LF at every place of a step.
  std::string in, out;
  for (int n = 0; n <= 40; ++n) {
    in += std::string(n, static_cast<char>('a' + n % 26)) + "\r\n";
    out += std::string(n, static_cast<char>('a' + n % 26)) + "\n";
  }
  expect_filtered(in + in, out + out);
}

// A listing's lines: the words as Shift_JIS, each text by the rule.
TEST(Utf8Filter, WordsAndTexts) {
  const std::string lines[][2] = {
      {"filename=\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89.mid", "filename=さくら.mid"},  // UTF-8
      {"standard MIDI file", "standard MIDI file"},
      {"        0 meta t=x 3 l=x 9 track_n=F\xFCr Elise", "        0 meta t=x 3 l=x 9 track_n=Für Elise"},
      {"        0 ch=0 contc p= 16 v=  5 \x94\xC4\x97\x70\x91\x80\x8D\xEC_1(MSB)",  // 汎用操作_1
       "        0 ch=0 contc p= 16 v=  5 汎用操作_1(MSB)"},
      {"        0 meta t=x 5 l=x 5 lyric  =\x82\xB3\x82\xAD\x82",  // さく and half a character
       "        0 meta t=x 5 l=x 5 lyric  =‚³‚\u00AD‚"},
      {"        0 meta t=x 5 l=x 4 lyric  =\x95\x5C\x8E\xA6", "        0 meta t=x 5 l=x 4 lyric  =表示"},
      {"", ""},
      {"        0 \xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)", "        0 ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)"},
  };
  std::string in, expected;
  for (const auto& line : lines) {
    in += line[0] + "\r\n";
    expected += line[1] + "\n";
  }
  expect_filtered(in, expected);
}

// Lines far longer than the buffer are decoded whole: one bad byte at the
// end of a long line decides how all of it reads.
TEST(Utf8Filter, LinesLongerThanTheBuffer) {
  std::string sjis, utf8;
  for (int i = 0; i < 50000; ++i) {
    sjis += "\x95\x5C";  // 表
    utf8 += "表";
  }
  std::string ascii(300000, 'x');
  for (std::size_t i = 0; i < ascii.size(); i += 97) ascii[i] = '\r';  // lone CRs among them
  const std::string damaged = sjis + "\x95";
  const std::string cases[][2] = {
      {sjis + "\r\n" + sjis, utf8 + "\n" + utf8},
      {damaged + "\r\nok\r\n", words(damaged) + "\nok\n"},
      {ascii + "\r\n", ascii + "\n"},
      {ascii + sjis + "\r\n", ascii + utf8 + "\n"},  // the CP932 begins far past the line's start
  };
  EXPECT_EQ(words(damaged).substr(0, 8), "•\\•\\");
  for (const auto& c : cases)
    for (const std::size_t buffer : {std::size_t{16}, std::size_t{1000}, kBufferSize})
      for (const std::size_t chunk : {std::size_t{5}, std::size_t{1} << 16})
        EXPECT_TRUE(filter_bytes(c[0], buffer, chunk) == c[1]) << "buffer " << buffer << ", reads of " << chunk;
}

TEST(Utf8Filter, InputsInOrderEachATextOfItsOwn) {
  const Result r = filter({"a", "b", "-", "c"}, {{"a", {"one\r\n\x95"}},  // a last line of half a character
                                                 {"b", {"\x5C\r\n"}},
                                                 {"-", {"x\r"}},
                                                 {"c", {"\ny\r\n"}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "one\n•\\\nx\r\ny\n");  // a's 95 and b's 5C are no 表; "-"'s CR and c's LF no line end
  EXPECT_EQ(r.err, "");
}

TEST(Utf8Filter, StandardInputWithoutArguments) {
  const Result r = filter({}, {{"-", {"a\r\n"}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "a\n");
  EXPECT_EQ(r.opened, std::vector<std::string>{"-"});
}

TEST(Utf8Filter, InputThatCannotBeOpenedOrReadIsToldAndSkipped) {
  std::string long_lines;
  for (int i = 0; i < 100; ++i) long_lines += "line " + std::to_string(i) + "\r\n";
  for (const std::size_t buffer : {std::size_t{16}, kBufferSize}) {
    const Result r = filter({"a", "missing", "broken", "b"},
                            {{"a", {"a\r\n"}}, {"broken", {long_lines, 100, 300}}, {"b", {"b\r\n"}}},
                            Options{buffer});
    EXPECT_EQ(r.code, 1);
    std::string broken = long_lines.substr(0, 300);
    for (std::size_t at; (at = broken.find("\r\n")) != std::string::npos;) broken.erase(at, 1);
    EXPECT_EQ(r.out, "a\n" + broken + "b\n");
    EXPECT_EQ(r.err,
              "trovink-utf8: missing: No such file or directory\n"
              "trovink-utf8: broken: Input/output error\n");
    // Each message follows what came before it.
    EXPECT_EQ(r.out_at_err, (std::vector<std::size_t>{2, 2 + broken.size()}));
  }
}

TEST(Utf8Filter, FailedWriteEndsTheRunAtOnce) {
  const std::string big(100000, 'x');
  for (const std::size_t room : {std::size_t{0}, std::size_t{5000}}) {
    const Result r = filter({"a", "b"}, {{"a", {big + "\r\n"}}, {"b", {"b\r\n"}}}, Options{1024, room});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "trovink-utf8: write error: No space left on device\n");
    EXPECT_EQ(r.opened, std::vector<std::string>{"a"});
    EXPECT_EQ(r.out, big.substr(0, room));
  }
}

}  // namespace
}  // namespace trovink::utf8::test
