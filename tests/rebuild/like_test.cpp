// trovink-midi --like ORIGINAL: an unedited listing gives back the original
// byte for byte, damaged files too; an edit changes what it says and
// nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "listing/texts.h"
#include "rebuild/like.h"
#include "rebuild/round_trip.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

struct Liked {
  Outcome outcome;
  std::string file;
  std::string messages;
};
// Every message comes from the table (messages.h), as rebuild_listing
// checks of the rebuild's.
Liked like(const std::string& listing, const std::string& original, const Options& options = {}) {
  Liked r;
  MemorySource source(listing);
  StringSink out, err;
  std::vector<Message> from_table;
  Options o = options;
  o.messages = &from_table;
  r.outcome = rebuild_like(o, "song.txt", source, original, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  EXPECT_EQ(untabled_messages(r.messages, from_table), "");
  return r;
}

std::string without_cr(const std::string& s) {
  std::string t;
  for (const char c : s)
    if (c != '\r') t += c;
  return t;
}
// Every line's trailing spaces taken off, as an editor's "trim trailing
// whitespace" does.
std::string trimmed(const std::string& s) {
  std::string t, line;
  for (const char c : s) {
    if (c == '\n') {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
      t += line + "\r\n";
      line.clear();
    } else {
      line += c;
    }
  }
  return t + line;
}

// Every file of the project that a test lists, damaged ones too.
std::vector<fs::path> every_file() {
  std::vector<fs::path> files;
  for (const char* dir : {"examples", "tests/fixtures", "tests/fixtures/fuzz", "fuzz/seeds", "tests/rebuild/fixtures",
                          "tests/tables"})
    for (const auto& e : fs::directory_iterator(fs::path(TROVINK_SOURCE_DIR) / dir))
      if (e.is_regular_file() && e.path().filename() != "README") files.push_back(e.path());
  return files;
}

// Unedited, with its line ends changed or its trailing whitespace trimmed:
// the original, byte for byte, for every file, damaged or not, in both time
// modes.
TEST(Like, AnUneditedListingGivesBackTheOriginal) {
  const auto files = every_file();
  ASSERT_GE(files.size(), 15u);
  for (const auto& f : files) {
    const std::string midi = read_file(f);
    for (const bool total : {false, true}) {
      const std::string listing = list(midi, total);
      for (const std::string& l : {listing, without_cr(listing), trimmed(listing), texts::Decoder::decode(listing),
                                   "\xEF\xBB\xBF" + texts::Decoder::decode(listing)}) {
        const Liked r = like(l, midi);
        EXPECT_EQ(r.outcome.exit_code, 0) << f << r.messages;
        EXPECT_TRUE(r.file == midi) << f << (total ? " /t" : " /d") << "\n" << r.messages;
      }
    }
  }
}

// trovink16's listing the same, unedited (with its line ends changed or
// its trailing whitespace trimmed) or with an edit, where its lines differ
// from trovink's (an SMPTE division, the end of input as ffff) too; without
// --like it stays refused.
TEST(Like, ATrovink16ListingGivesBackTheOriginal) {
  int differ = 0;
  for (const auto& f : every_file()) {
    const std::string midi = read_file(f);
    for (const bool total : {false, true}) {
      const std::string listing = list(midi, total, true);
      differ += listing != list(midi, total);
      for (const std::string& l : {listing, without_cr(listing), trimmed(listing)}) {
        const Liked r = like(l, midi);
        EXPECT_EQ(r.outcome.exit_code, 0) << f << r.messages;
        EXPECT_TRUE(r.file == midi) << f << (total ? " /t" : " /d") << "\n" << r.messages;
      }
    }
  }
  EXPECT_GE(differ, 4);
  const std::string midi = read_file(fs::path(TROVINK_SOURCE_DIR) / "fuzz/seeds/long_header.mid");
  const std::string edited = replace(list(midi, false, true), "nt_on k=x3c v=x64", "nt_on k=x3e v=x64");
  const Liked r = like(edited, midi);
  EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
  std::string want = midi;
  want[want.find("\x90\x3c") + 1] = '\x3e';
  EXPECT_EQ(r.file, want);
  EXPECT_NE(rebuild_listing(edited).messages.find("this is a listing of trovink16"), std::string::npos);
}

// Each edit changes the bytes it says, the lengths around it follow, and
// every other byte is the original's: the hidden ones too.
TEST(Like, AnEditChangesWhatItSaysAndNothingElse) {
  const std::string example = read_file(fs::path(TROVINK_SOURCE_DIR) / "examples/example.mid");
  const std::string texts = read_file(fs::path(TROVINK_SOURCE_DIR) / "tests/fixtures/texts.mid");
  const std::string damage = read_file(fs::path(TROVINK_SOURCE_DIR) / "tests/fixtures/damage.mid");
  struct Case {
    const char* what;
    const std::string& original;
    std::string listing;
  };
  const std::string ex = list(example, false);
  const Case cases[] = {
      {"a key", example, replace(ex, "nt_on k=x3c v=x64", "nt_on k=x3e v=x64")},
      {"a text made shorter: so is its event", example, replace(ex, "track_n=trovink example", "track_n=demo")},
      {"a text made longer", example, replace(ex, "track_n=trovink example", "track_n=trovink example, longer")},
      {"a line put in", example,
       replace(ex, "        0 ch=0 nt_on k=x3c v=x64", "        0 ch=0 contc p=  7 v=100\r\n        0 ch=0 nt_on k=x3c v=x64")},
      {"a line taken out", example, replace(ex, "        0 ch=0 c_prs v=64\r\n", "")},
      {"an edit in total time", example, replace(list(example, true), "nt_on k=x3c v=x64", "nt_on k=x3e v=x64")},
      {"an edit with LF line ends", example, without_cr(replace(ex, "nt_on k=x3c v=x64", "nt_on k=x40 v=x64"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Liked r = like(c.listing, c.original);
    ASSERT_EQ(r.outcome.exit_code, 0) << r.messages;
    EXPECT_EQ(r.messages.find("without --like"), std::string::npos) << r.messages;
    // The file lists as the plain rebuild of the edited listing does (but
    // for a text made shorter, whose event the plain rebuild keeps).
    if (c.listing.find("track_n=demo") != std::string::npos) continue;
    const bool total = c.listing.find("mode    =total time") != std::string::npos;
    const std::string shown = list(r.file, total), plain = list(rebuild_listing(c.listing).file, total);
    EXPECT_EQ(shown.substr(shown.find('\n')), plain.substr(plain.find('\n')));
  }
  // A key: one byte, that key's.
  const Liked key = like(cases[0].listing, example);
  ASSERT_EQ(key.file.size(), example.size());
  int differ = 0;
  for (std::size_t i = 0; i < example.size(); ++i) differ += key.file[i] != example[i];
  EXPECT_EQ(differ, 1);
  // A text shorter by 11 bytes: the file and its track too, no 00 filled in.
  const Liked name = like(cases[1].listing, example);
  EXPECT_NE(list(name.file, false).find("track 0 data length=107\r\n        0 meta t=x 3 l=x 4 track_n=demo\r\n"),
            std::string::npos);
  EXPECT_EQ(name.file.size(), example.size() - 11);
  EXPECT_EQ(name.file.substr(name.file.size() - 100), example.substr(example.size() - 100));

  // Damaged files and texts with hidden bytes: an edit elsewhere keeps them.
  for (const std::string* original : {&texts, &damage}) {
    const std::string l = list(*original, false);
    const std::size_t at = l.find(" v=x");
    if (at == std::string::npos) continue;
    std::string edited = l;
    edited[at + 5] = edited[at + 5] == '1' ? '2' : '1';
    const Liked r = like(edited, *original);
    EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
    ASSERT_EQ(r.file.size(), original->size()) << r.messages;
    int d = 0;
    for (std::size_t i = 0; i < original->size(); ++i) d += r.file[i] != (*original)[i];
    EXPECT_EQ(d, 1) << r.messages;
  }
}

// A text that was shown up to its NUL, edited: the event keeps its length,
// the new text ends in 00, and the original's bytes after its NUL stay
// where the new text leaves room for them.
TEST(Like, AnEditOfATextShownUpToItsNulKeepsTheBytesAfterIt) {
  const std::string original = mthd(1, 1, 480) + mtrk("00ff0307 616263 00 78797a 00ff2f00");  // "abc", NUL, "xyz"
  const std::string listing = list(original, false);
  ASSERT_NE(listing.find("l=x 7 track_n=abc\r\n"), std::string::npos);
  const struct {
    const char* text;
    const char* event;  // after the edit
  } cases[] = {
      {"abd", "00ff0307 616264 00 78797a"},         // as long: the bytes after the NUL as they were
      {"ab", "00ff0307 6162 00 00 78797a"},         // shorter: 00 up to the original's NUL
      {"abcde", "00ff0307 6162636465 00 7a"},       // past the NUL: what still fits of the bytes after it
      {"abcdefg", "00ff0307 61626364656667"},       // as long as the event: nothing hidden
      {"abcdefgh", "00ff0308 6162636465666768"},    // longer: so is the event
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Liked r = like(replace(listing, "track_n=abc", std::string("track_n=") + c.text), original);
    ASSERT_EQ(r.outcome.exit_code, 0) << r.messages;
    EXPECT_EQ(r.file, mthd(1, 1, 480) + mtrk(std::string(c.event) + " 00ff2f00"));
  }
  // The texts as trovink-utf8 shows them, edited so: the same.
  const Liked r = like(replace(texts::Decoder::decode(listing), "track_n=abc", "track_n=ab"), original);
  EXPECT_EQ(r.file, mthd(1, 1, 480) + mtrk("00ff0307 6162 00 00 78797a 00ff2f00")) << r.messages;
}

// trovink-utf8's listing, edited as UTF-8: each text written back in the
// encoding it was read in; a character that encoding can't hold, or a
// U+FFFD where an editor lost a byte, stops the run at its place.
TEST(Like, AListingEditedAsUtf8) {
  const std::string example = read_file(fs::path(TROVINK_SOURCE_DIR) / "examples/example.mid");
  const std::string shown = texts::Decoder::decode(list(example, false));
  // さくら to さくらんぼ, in Shift_JIS as the lyric was.
  const Liked longer = like(replace(shown, "lyric  =\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89",
                                    "lyric  =\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89\xE3\x82\x93\xE3\x81\xBC"),
                            example);
  EXPECT_EQ(longer.outcome.exit_code, 0) << longer.messages;
  EXPECT_NE(list(longer.file, false).find("l=x a lyric  =\x82\xB3\x82\xAD\x82\xE7\x82\xF1\x82\xDA\r\n"),
            std::string::npos);
  EXPECT_EQ(longer.file.size(), example.size() + 4);
  // A western text stays Windows-1252: Café to Cafés (beside a text that
  // shows the listing is trovink-utf8's, Noël, unedited).
  const std::string cafe =
      bytes("4d546864 00000006 00000001 0060 4d54726b 00000014 00ff0304 436166e9 00ff0104 4e6feb6c 00ff2f00");
  const Liked western = like(replace(texts::Decoder::decode(list(cafe, false)), "Caf\xC3\xA9", "Caf\xC3\xA9s"), cafe);
  EXPECT_EQ(western.outcome.exit_code, 0) << western.messages;
  EXPECT_NE(western.file.find("Caf\xE9s"), std::string::npos);
  const struct {
    const char* to;
    const char* message;
  } bad[] = {
      {"lyric  =\xF0\x9F\x98\x80", "song.txt:20:36: error: the character U+1F600 can't be written in Shift_JIS\n"},
      {"lyric  =\xEF\xBF\xBD", "song.txt:20:36: error: U+FFFD, a byte that was lost when the listing was saved as UTF-8"},
  };
  for (const auto& b : bad) {
    const Liked r = like(replace(shown, "lyric  =\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", b.to), example);
    EXPECT_EQ(r.outcome.exit_code, 1);
    EXPECT_EQ(r.file, "");
    EXPECT_NE(r.messages.find(b.message), std::string::npos) << r.messages;
  }
}

// Another file's listing, or one edited past recognition: rebuilt as without
// --like, with a note.
TEST(Like, AnotherFilesListingIsRebuiltAsWithout) {
  const std::string example = read_file(fs::path(TROVINK_SOURCE_DIR) / "examples/example.mid");
  const std::string other = read_file(fs::path(TROVINK_SOURCE_DIR) / "fuzz/seeds/two_tracks.mid");
  const Liked r = like(list(other, false), example);
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_NE(r.messages.find(": the listing is rebuilt as without --like\n"), std::string::npos)
      << r.messages;
  EXPECT_EQ(r.file, rebuild_listing(list(other, false)).file);
}

}  // namespace
}  // namespace trovink::rebuild
