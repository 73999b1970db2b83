// One line at a time: which rule a line takes and the UTF-8 it gives.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "decode.h"

namespace trovink::utf8 {
namespace {

struct Line {
  const char* what;
  std::string in;        // the line's bytes, without its line end
  std::string expected;  // UTF-8
  Rule rule;
};

void PrintTo(const Line& line, std::ostream* os) { *os << line.what; }

const Line kLines[] = {
    // (a) below 0x80: as it is, control characters and a lone CR included.
    {"empty line", "", "", Rule::ascii},
    {"ASCII", "filename=song.mid", "filename=song.mid", Rule::ascii},
    {"tab, lone CR, backslash, tilde", "a\tb\rc \\ ~", "a\tb\rc \\ ~", Rule::ascii},
    // (b) CP932: the listing's own words and Shift_JIS texts.
    {"kind word in kanji", "p= 16 v=  5 \x94\xC4\x97\x70\x91\x80\x8D\xEC_1(MSB)",  // 汎用操作_1
     "p= 16 v=  5 汎用操作_1(MSB)", Rule::cp932},
    {"undefined", "\x96\xA2\x92\xE8\x8B\x60", "未定義", Rule::cp932},  // 未定義
    {"second byte 0x5C", "\x95\x5C\x8E\xA6 \x83\x5C", "表示 ソ", Rule::cp932},  // 表示 ソ
    {"backslash and tilde beside kanji", "C:\\\x95\x5C~", "C:\\表~", Rule::cp932},  // C:\表~
    {"NEC row 13", "\x87\x40\x87\x41", "①②", Rule::cp932},                        // ①②
    {"NEC-selected IBM extension", "\xED\x40 \xEE\xE0", "纊 髙", Rule::cp932},    // 纊 髙
    {"IBM extension", "\xFB\xFC\x8B\xB4", "髙橋", Rule::cp932},                    // 髙橋
    {"half-width katakana", "\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)",  // ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)
     "ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)", Rule::cp932},
    {"lyric", "lyric  =\x82\xB3\x82\xAD\x82\xE7", "lyric  =さくら", Rule::cp932},  // さくら
    // CP932 comes first: a line that is both reads as CP932.  (UTF-8 "Fü",
    // Latin-1 "©".)
    {"UTF-8 that is CP932 too", "F\xC3\xBC", "Fﾃｼ", Rule::cp932},
    {"Latin-1 that is CP932 too", "\xA9 1998", "ｩ 1998", Rule::cp932},
    // (c) UTF-8: as it is.
    {"UTF-8 file name", "filename=\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89.mid", "filename=さくら.mid", Rule::utf8},
    {"UTF-8 copyright and dash", "\xC2\xA9 2024 \xE2\x80\x94 x", "© 2024 — x", Rule::utf8},
    {"UTF-8 beyond the BMP", "\xF0\x9F\x8E\xB5 song", "🎵 song", Rule::utf8},
    // (d) Windows-1252 for everything else.
    {"Latin-1 title", "track_n=F\xFCr Elise", "track_n=Für Elise", Rule::windows1252},
    {"user-defined area is not CP932", "K\xF6ln Se\xF1or", "Köln Señor", Rule::windows1252},
    {"80, A0, FD-FF are not CP932", "\x80 5 a\xA0" "b \xFD\xFE\xFF", "€ 5 a\u00A0b ýþÿ", Rule::windows1252},
    {"the five undefined bytes", "\x81\x8D\x8F\x90\x9D", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", Rule::windows1252},
    {"damaged Shift_JIS: cut after a first byte", "lyric  =\x82\xB3\x82\xAD\x82",  // さく and half a character
     "lyric  =‚³‚\u00AD‚", Rule::windows1252},
    {"damaged Shift_JIS: bad second byte", "\x95\x20x", "• x", Rule::windows1252},
    {"not UTF-8: a surrogate", "\xED\xA0\x80", "í\u00A0€", Rule::windows1252},
    {"not UTF-8: beyond U+10FFFF", "\xF4\x90\x80\x80", "ô\uFFFD€€", Rule::windows1252},
};

class DecodeLine : public testing::TestWithParam<Line> {};

TEST_P(DecodeLine, TakesItsRule) {
  const Line& line = GetParam();
  Rule rule;
  EXPECT_EQ(decode_line(line.in, &rule), line.expected);
  EXPECT_EQ(rule, line.rule);
}

// Each case is named by its words, in letters and digits.
std::string case_name(const testing::TestParamInfo<Line>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Utf8, DecodeLine, testing::ValuesIn(kLines), case_name);

}  // namespace
}  // namespace trovink::utf8
