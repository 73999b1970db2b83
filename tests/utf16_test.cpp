// UTF-8 to UTF-16 in pieces, as trovink-utf8 writes to a Windows console:
// whatever the pieces, the same units as the text in one piece.
#include <gtest/gtest.h>

#include <string>

#include "io/platform/utf16.h"

namespace trovink::platform {
namespace {

// Each row goes through Utf8ToUtf16 split in two at every place, then byte by byte, and must give
// the same units. put() appends to the caller's string and holds back an unfinished character;
// finish() comes last and turns one still held into U+FFFD.
struct Text {
  const char* what;
  std::string utf8;
  std::u16string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Text's namespace.
void PrintTo(const Text& text, std::ostream* os) { *os << text.what; }

// A valid start broken off gives one U+FFFD (E3 83), but bytes that can start nothing give one
// each: E0 80 AF gives three, as 80 cannot follow E0. Literals are split where a hex escape would
// swallow the next letter.
const Text kTexts[] = {
    {"ASCII with a line feed", "track 1\n", u"track 1\n"},
    {"two, three and four bytes", "F\xC3\xBCr \xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E \xF0\x9F\x8E\xB9",
     u"F\u00FCr \u30D4\u30A2\u30CE \U0001F3B9"},
    {"the last of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\u007F\u07FF\uFFFF\U0010FFFF"},
    {"a continuation byte alone", "a\x80" "b", u"a\uFFFDb"},
    {"a character broken off", "\xE3\x83" "A\xF0\x9F\x8E" "B", u"\uFFFD" "A\uFFFD" "B"},
    {"overlong forms", "\xC0\xAF\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF5", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"cut short at the end", "ok\xE3\x83", u"ok\uFFFD"},
};

class Utf16 : public testing::TestWithParam<Text> {};

std::u16string convert(const std::string& utf8, std::size_t cut) {
  Utf8ToUtf16 decoder;
  std::u16string out;
  decoder.put(std::string_view(utf8).substr(0, cut), out);
  decoder.put(std::string_view(utf8).substr(cut), out);
  decoder.finish(out);
  return out;
}

TEST_P(Utf16, GivesTheSameUnitsCutAnywhere) {
  const Text& text = GetParam();
  // Both ends count: cut 0 and cut size() each pass an empty piece.
  for (std::size_t cut = 0; cut <= text.utf8.size(); ++cut) {
    EXPECT_EQ(convert(text.utf8, cut), text.expected) << "cut after " << cut << " bytes";
  }
  Utf8ToUtf16 decoder;
  std::u16string out;
  // The view points at c, gone after each turn, so the decoder must keep bytes, not views.
  for (const char c : text.utf8) decoder.put(std::string_view(&c, 1), out);
  decoder.finish(out);
  EXPECT_EQ(out, text.expected) << "a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf16, testing::ValuesIn(kTexts));

TEST(Utf16, KeepsACharacterCutShortForTheNextPiece) {
  Utf8ToUtf16 decoder;
  std::u16string out;
  decoder.put("\xE3\x81", out);
  EXPECT_EQ(out, u"");
  EXPECT_TRUE(decoder.pending());
  // 82 completes E3 81: 0x3000 + 0x40 + 0x02 = U+3042.
  decoder.put("\x82\n", out);
  EXPECT_EQ(out, u"\u3042\n");
  EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace trovink::platform
