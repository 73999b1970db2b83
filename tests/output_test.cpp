// The writer's number and text pieces against printf, over the edges of its
// fast paths (digit counts, field widths, the sign) and over its buffer's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "form/tempo.h"
#include "text/writer.h"

namespace trovink::test {
namespace {

std::string printed(const char* format, int width, long long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, width, v);
  return buf;
}

// Values at every change of digit count in decimal and hexadecimal, their
// negatives, the extremes, and a spread between them.
std::vector<std::int64_t> values() {
  std::vector<std::int64_t> v = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1, -1};
  for (std::int64_t p = 1; p <= 1000000000; p *= 10) {
    for (std::int64_t d : {p - 1, p, p + 1}) {
      v.push_back(d);
      v.push_back(-d);
    }
  }
  for (int bits = 1; bits < 32; ++bits) {
    const std::int64_t p = std::int64_t{1} << bits;
    v.push_back(p - 1);
    v.push_back(p);
  }
  std::uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1103515245u + 12345u;
    v.push_back(static_cast<std::int32_t>(x) >> (i % 31));
  }
  return v;
}

TEST(Writer, DecimalAndHexadecimalFieldsAsPrintfPrintsThem) {
  const int widths[] = {0, 1, 2, 3, 7, 8, 9, 10, 15, 16};
  StringSink sink;
  std::string expected;
  {
    Writer out(sink);
    for (const std::int64_t v : values()) {
      const auto d = static_cast<std::int32_t>(v);
      const auto h = static_cast<std::uint32_t>(v);
      for (const int w : widths) {
        out.dec(d, w);
        out.lit("|");
        expected += printed("%*lld", w, d) + "|";
        out.hex(h, w);
        out.lit("|");
        expected += printed("%*llx", w, h) + "|";
      }
      out.space_hex2(h);
      expected += printed(" %*llx", 2, h);
      out.newline();
      expected += "\r\n";
    }
    out.flush();
  }
  EXPECT_EQ(sink.text, expected);
}

TEST(Tempo, FixedSixAsPrintfPrintsItInTheCLocale) {
  // The metronome values of tempos: every one of the first 100000 and a
  // spread of the others up to 2^24 - 1; then values that fall exactly
  // halfway between two sixth decimals (n / 128 for odd n), rounded to even.
  std::vector<double> values;
  for (long tempo = 1; tempo < (1L << 24); tempo += tempo < 100000 ? 1 : 997)
    values.push_back(60000000.0 / static_cast<double>(tempo));
  values.push_back(60000000.0 / 16777215.0);
  for (long n = 129; n < 200000; n += 2) values.push_back(static_cast<double>(n) / 128);
  values.push_back(1.0);
  values.push_back(2147483647.5);
  std::string got, expected;
  for (const double v : values) {
    char text[24];
    got.append(text, form::fixed6_text(text, v));
    got += '|';
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f|", v);  // the test runs in the C locale
    expected += buf;
  }
  EXPECT_EQ(got, expected);
  // The words after a tempo's bytes, and a tempo of 0, whose quotient has no
  // finite value.
  char text[form::kTempoTextSize];
  EXPECT_EQ(std::string(text, form::tempo_text(text, 500000)), " (500000) MM=120.000000");
  EXPECT_EQ(std::string(text, form::tempo_text(text, 0xFFFFFF)), " (16777215) MM=3.576279");
  EXPECT_EQ(std::string(text, form::tempo_text(text, 0)), " (0) MM=inf");
}

TEST(Writer, TextsKeepTheirBytesAndTurnLineFeedsIntoCrLf) {
  StringSink sink;
  std::string expected;
  {
    Writer out(sink);
    // Lengths around the writer's steps, with line feeds at the edges.
    for (int n = 0; n < 300; ++n) {
      std::string s;
      for (int i = 0; i < n; ++i) {
        // Line feeds, other control bytes, ASCII and Shift_JIS bytes.
        const int c = i % 7 == 3 ? '\n' : i % 11 == 5 ? 1 + i % 13 : i % 5 == 1 ? 0x20 + i % 90 : 0x81 + (i * 37) % 120;
        s += static_cast<char>(c);
      }
      out.text(s.c_str());
      for (char c : s) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
      out.byte('\n');
      out.byte(0xFF);
      expected += "\r\n\xFF";
    }
    out.flush();
  }
  EXPECT_EQ(sink.text, expected);
}

TEST(Writer, PiecesAndConstantTextsOfEveryLength) {
  static constexpr Piece kPieces[] = {Piece(""), Piece("a"), Piece("ch=9 nt_on"), Piece("0123456789abcde"),
                                      Piece(std::string_view("C#-1\0unused", 4))};
  StringSink sink;
  std::string expected;
  {
    Writer out(sink);
    // Enough rounds to cross the buffer's end many times at different places.
    for (int round = 0; round < 20000; ++round) {
      for (const Piece& p : kPieces) {
        out.piece(p);
        expected.append(p.block(), p.size());
      }
      out.lit("0123456789abcdefghijklmnopqrstuvwxyz0123");  // longer than the block copies
      expected += "0123456789abcdefghijklmnopqrstuvwxyz0123";
      out.lit("mode    =delta time");
      expected += "mode    =delta time";
      out.lit(" ");
      expected += " ";
    }
    out.flush();
  }
  EXPECT_EQ(sink.text, expected);
}

}  // namespace
}  // namespace trovink::test
