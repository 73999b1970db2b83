// trovink-midi without --like on trovink-utf8's listing (rebuild/from_utf8.h):
// read back where its own words show it was converted, or with --texts;
// each text in the encoding asked for; a character it cannot hold stops the
// run at its place; a listing that shows nothing is read as bytes, with a
// note where it may be a converted one.
#include <gtest/gtest.h>

#include <string>

#include "io/input.h"
#include "listing/texts.h"
#include "rebuild/from_utf8.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

Rebuilt read(const std::string& listing, texts::Texts texts = texts::Texts::automatic, bool given = false) {
  Rebuilt r;
  TrickleSource source(listing, 3);
  StringSink out, err;
  r.outcome = rebuild_read({}, TextsRead{texts, given}, "song.txt", source, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  return r;
}

std::string shown(const std::string& midi) { return texts::Decoder::decode(list(midi, false)); }

// Where the program's own words stand in it in UTF-8 the listing is read
// back, from trovink-utf8's listing to the file, in both time modes.
TEST(FromUtf8, AListingWhoseOwnWordsAreUtf8IsReadBack) {
  const std::string midi = read_file(fs::path(TROVINK_SOURCE_DIR) / "tests/tables/tables.mid");
  for (const bool total : {false, true}) {
    const Rebuilt r = read(texts::Decoder::decode(list(midi, total)));
    EXPECT_EQ(r.outcome.exit_code, 0);
    EXPECT_TRUE(r.file == midi) << (total ? "/t" : "/d");
  }
}

// With --texts each text goes to the encoding named; automatic takes the
// first of CP932, Windows-1252 and UTF-8 that holds it, a tag's own first.
TEST(FromUtf8, EachTextGoesToTheEncodingAskedFor) {
  // 日本 in CP932; Café in Windows-1252; 😀 in UTF-8; {@LATIN} and {@JP}
  // texts that CP932 and Windows-1252 could both hold (ASCII but for ¥).
  const std::string midi =
      mthd(1, 1, 480) + mtrk("00ff0304 93fa967b 00ff0104 436166e9 00ff0504 f09f9880 00ff060a 7b404c4154494e7da5 00ff0706 "
                        "7b404a507d5c 00ff2f00");
  const std::string listing = shown(midi);
  const Rebuilt automatic = read(listing, texts::Texts::automatic, true);
  EXPECT_EQ(automatic.outcome.exit_code, 0) << automatic.messages;
  EXPECT_TRUE(automatic.file == midi) << automatic.messages;
  const Rebuilt utf8 = read(replace(listing, "Caf\xC3\xA9", "Caf\xC3\xA9!"), texts::Texts::utf8, true);
  EXPECT_NE(utf8.file.find("Caf\xC3\xA9!"), std::string::npos) << utf8.messages;
  EXPECT_NE(utf8.file.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos);
  const struct {
    texts::Texts texts;
    const char* message;
  } bad[] = {
      {texts::Texts::japanese, "song.txt:12:39: error: the character U+00E9 can't be written in Shift_JIS\n"},
      {texts::Texts::western, "song.txt:11:36: error: the character U+65E5 can't be written in Windows-1252\n"},
  };
  for (const auto& b : bad) {
    const Rebuilt r = read(listing, b.texts, true);
    EXPECT_EQ(r.outcome.exit_code, 1);
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.messages, std::string("trovink-midi: ") + b.message);
  }
  const Rebuilt lost = read(replace(listing, "Caf\xC3\xA9", "Caf\xEF\xBF\xBD"), texts::Texts::automatic, true);
  EXPECT_EQ(lost.messages,
            "trovink-midi: song.txt:12:39: error: U+FFFD, a byte that was lost when the listing was saved as UTF-8: "
            "list the file again\n");
}

// A listing that shows nothing is read as bytes, as before: with one note
// where it holds a text of bytes 80 and above that is UTF-8; none where
// one of its own words, or a text, is Shift_JIS.
TEST(FromUtf8, AListingThatShowsNothingIsReadAsBytes) {
  const std::string example = read_file(fs::path(TROVINK_SOURCE_DIR) / "examples/example.mid");
  const Rebuilt converted = read(shown(example));
  EXPECT_EQ(converted.outcome.exit_code, 0);
  EXPECT_TRUE(converted.messages.starts_with(
      "trovink-midi: song.txt:19:36: note: a text with bytes of 80 and above, written as they stand: where "
      "trovink-utf8 converted the listing to UTF-8, --like ORIGINAL or --texts reads it back\n"))
      << converted.messages;
  EXPECT_NE(converted.file.find("\xE3\x81\xAF\xE3\x81\x98\xE3\x81\xBE\xE3\x82\x8A"), std::string::npos);  // はじまり
  EXPECT_TRUE(read(shown(example), texts::Texts::japanese, true).file == example);
  for (const std::string& midi : {example, read_file(fs::path(TROVINK_SOURCE_DIR) / "tests/tables/tables.mid")}) {
    const Rebuilt bytes = read(list(midi, false));
    EXPECT_EQ(bytes.messages.find("note: a text with bytes"), std::string::npos);
    EXPECT_TRUE(bytes.file == midi);
  }
}

}  // namespace
}  // namespace trovink::rebuild
