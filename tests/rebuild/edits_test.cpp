// trovink-midi: edits and the bytes they give, values a MIDI file cannot
// hold, what editors do to a listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rebuild/file_bytes.h"
#include "rebuild/round_trip.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

// --- edits and their bytes -------------------------------------------------------

struct Edit {
  const char* what;
  const char* from;  // in the listing of base()
  const char* to;
  std::string_view track0, track1;  // the tracks' data written (hex)
  const char* note;                 // a part of the note it gives, or ""
  Options options = {};
};

TEST(Edits, TheFieldsAreTheTruth) {
  const Options fix{.fix_checksums = true};
  const Edit edits[] = {
      {"a key", "nt_on k=x3c v=x64", "nt_on k=x3e v=x64", kTrack0,
       "00c000 00903e64 603c00 00992464 002650 60804040 00b00764 00e00040 00ff2f00",
       "what follows the fields is not what they say (\"  D 4\")"},
      {"a velocity, and the name kept", "k=x24 v=x64", "k=x24 v=x 1", kTrack0,
       "00c000 00903c64 603c00 00992401 002650 60804040 00b00764 00e00040 00ff2f00", ""},
      {"a running-status line's channel", "ch=9 ----- k=x26", "ch=3 ----- k=x26", kTrack0,
       "00c000 00903c64 603c00 00992464 00932650 60804040 00b00764 00e00040 00ff2f00",
       "the status in force is not nt_on on channel 3: written with its own status byte"},
      {"the line that set the running status taken out", "        0 ch=9 nt_on k=x24 v=x64  C 2 (GM) Bass Drum 1\r\n",
       "", kTrack0, "00c000 00903c64 603c00 00992650 60804040 00b00764 00e00040 00ff2f00",
       "the status in force is not nt_on on channel 9"},
      {"a program", "p=  0 GM pf grand piano", "p= 19 GM pf grand piano", kTrack0,
       "00c013 00903c64 603c00 00992464 002650 60804040 00b00764 00e00040 00ff2f00",
       "what follows the fields is not what they say (\" GM o church organ"},
      {"a bend", "m=x40 ;bend=0", "m=x50 ;bend=0", kTrack0,
       "00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00050 00ff2f00",
       "(\" ;bend=2048\")"},
      {"a delta time", "       96 ch=0 n_off", "      200 ch=0 n_off", kTrack0,
       "00c000 00903c64 603c00 00992464 002650 8148804040 00b00764 00e00040 00ff2f00",
       "track 1: the header says 33 bytes, the listing holds 34: written as 34"},
      {"an event added: the track's length counted", "        0 ch=0 pitch", "        5 ch=0 c_prs v=64\r\n        0 ch=0 pitch",
       kTrack0, "00c000 00903c64 603c00 00992464 002650 60804040 00b00764 05d040 00e00040 00ff2f00",
       "track 1: the header says 33 bytes, the listing holds 36: written as 36"},
      {"a tempo, its metronome value left", "tempo  =  7 a1 20", "tempo  =  f 42 40",
       "00ff0304536f6e67 00ff51030f4240 00f00a4110421240007f0041f7 00ff2f00", kTrack1,
       "(\" (1000000) MM=60.000000\")"},
      {"a longer text: its length follows", "l=x 4 track_n=Song", "l=x 4 track_n=Song 2",
       "00ff0306536f6e672032 00ff510307a120 00f00a4110421240007f0041f7 00ff2f00", kTrack1,
       "track 0: the header says 32 bytes, the listing holds 34: written as 34"},
      {"a shorter text keeps l= and ends in NULs", "track_n=Song", "track_n=So",
       "00ff0304536f0000 00ff510307a120 00f00a4110421240007f0041f7 00ff2f00", kTrack1,
       "the text is shown up to its NUL: the 2 bytes from the NUL on written as 00"},
      {"an exclusive byte taken out: its length follows", "40  0 7f  0 41 f7", "40  0 7f 41 f7",
       "00ff0304536f6e67 00ff510307a120 00f0094110421240007f41f7 00ff2f00", kTrack1,
       "l=10 but 9 bytes: written with the length 9"},
      {"a Roland data byte: the checksum no longer fits", "7f  0 41 f7", "7f  1 41 f7",
       "00ff0304536f6e67 00ff510307a120 00f00a4110421240007f0141f7 00ff2f00", kTrack1,
       "the Roland checksum 41 does not fit the message's bytes, which need 40 (--fix-checksums writes it)"},
      {"--fix-checksums writes the checksum it needs", "7f  0 41 f7", "7f  1 41 f7",
       "00ff0304536f6e67 00ff510307a120 00f00a4110421240007f0140f7 00ff2f00", kTrack1,
       "the Roland checksum 41 does not fit the message's bytes, which need 40: written as 40", fix},
  };
  const std::string listing = list(base(), false);
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    const Rebuilt r = rebuild_listing(replace(listing, e.from, e.to), e.options);
    ASSERT_EQ(r.outcome.exit_code, 0) << r.messages;
    EXPECT_EQ(r.file, mthd(1, 2, 480) + mtrk(e.track0) + mtrk(e.track1));
    if (*e.note == '\0')
      EXPECT_EQ(r.messages, "");
    else
      EXPECT_NE(r.messages.find(e.note), std::string::npos) << r.messages;
  }
}

// Total time: each delta is the difference to the time before.
TEST(Edits, TotalTimeGivesTheDifferences) {
  const std::string listing = list(base(), true);
  const Rebuilt r = rebuild_listing(replace(listing, "      192 meta t=x2f", "      250 meta t=x2f"));
  ASSERT_EQ(r.outcome.exit_code, 0) << r.messages;
  EXPECT_EQ(r.file, mthd(1, 2, 480) + mtrk(kTrack0) +
                        mtrk("00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00040 3aff2f00"));
  const Rebuilt back = rebuild_listing(replace(listing, "      192 ch=0 contc", "      100 ch=0 contc"));
  EXPECT_EQ(back.outcome.exit_code, 1);
  EXPECT_NE(back.messages.find("the time 100 is before the time before it (192): a delta time is below 2^28"),
            std::string::npos)
      << back.messages;
}

// --- values a MIDI file cannot hold as they are ---------------------------------------

// Written as listed (a damaged file's listing shows them, and comes back),
// with a note that names the line; an error under --strict.
TEST(Values, OutOfRangeValuesAreToldAndWrittenAsListed) {
  const std::string good = list(base(), false);
  const struct {
    const char* what;
    const char* from;
    const char* to;
    std::string_view track1;  // the second track's data written (hex)
    const char* note;
  } cases[] = {
      {"a negative delta time", "       96 ch=0 n_off", "     -240 ch=0 n_off",
       "00c000 00903c64 603c00 00992464 002650 8ffffffe10804040 00b00764 00e00040 00ff2f00",
       ":22:1: note: the delta time -240 is not within 0 to 268435455, what a variable-length number holds: players "
       "read its five bytes as 4294967056: written as listed"},
      {"a delta time of 2^28", "       96 ch=0 n_off", "268435456 ch=0 n_off",
       "00c000 00903c64 603c00 00992464 002650 8180808000804040 00b00764 00e00040 00ff2f00",
       ":22:1: note: the delta time 268435456 is not within"},
      {"a controller's value of 128", "p=  7 v=100", "p=  7 v=128",
       "00c000 00903c64 603c00 00992464 002650 60804040 00b00780 00e00040 00ff2f00",
       ":23:30: note: the data byte 80 is 80 or more, a status byte inside a channel message: written as listed"},
      {"a velocity of x80", "k=x3c v=x64", "k=x3c v=x80",
       "00c000 00903c80 603c00 00992464 002650 60804040 00b00764 00e00040 00ff2f00",
       ":18:31: note: the data byte 80 is 80 or more"},
      {"a bend's most significant byte", "m=x40 ;bend=0", "m=x80 ;bend=0",
       "00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00080 00ff2f00",
       ":24:31: note: the data byte 80 is 80 or more"},
  };
  for (const auto& c : cases) {
    const std::string listing = replace(good, c.from, c.to);
    const Rebuilt r = rebuild_listing(listing);
    EXPECT_EQ(r.outcome.exit_code, 0) << c.what << r.messages;
    EXPECT_EQ(r.file, mthd(1, 2, 480) + mtrk(kTrack0) + mtrk(c.track1)) << c.what;
    EXPECT_NE(r.messages.find(c.note), std::string::npos) << c.what << "\n" << r.messages;
    const Rebuilt strict = rebuild_listing(listing, Options{.strict = true});
    EXPECT_EQ(strict.outcome.exit_code, 1) << c.what;
    EXPECT_NE(strict.messages.find(" (--strict)\n"), std::string::npos) << c.what << strict.messages;
  }
  // Inside an exclusive message, but for its last F7.
  const Rebuilt sysex = rebuild_listing(replace(good, "12 40  0 7f", "12 40 90 7f"));
  EXPECT_NE(sysex.messages.find("note: the data byte 90 is 80 or more, a status byte inside an exclusive message"),
            std::string::npos)
      << sysex.messages;
  // A damaged file that holds such bytes comes back byte for byte.
  const std::string damaged = mthd(1, 1, 480) + mtrk("00903c90 00b00780 8fffffff10903c00 00ff2f00");
  const Rebuilt back = rebuild_listing(list(damaged, false));
  EXPECT_EQ(back.file, damaged) << back.messages;
}

// --- what editors do --------------------------------------------------------------------

// An editor's tabs for the time column's spaces are read as those spaces;
// a tab elsewhere is named.
TEST(Editors, TabsForSpaces) {
  const std::string good = list(base(), false);
  std::string tabbed;
  for (std::size_t from = 0; from < good.size();) {
    std::size_t lf = good.find('\n', from);
    if (lf == std::string::npos) lf = good.size() - 1;
    std::string line = good.substr(from, lf + 1 - from);
    if (line.starts_with("        ")) {
      tabbed += '\t';
      tabbed.append(line, 8, std::string::npos);
    } else {
      tabbed += line;
    }
    from = lf + 1;
  }
  const Rebuilt r = rebuild_listing(tabbed);
  EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
  EXPECT_EQ(r.file, base());
  const Rebuilt bad = rebuild_listing(replace(good, "nt_on k=x3c", "nt_on\tk=x3c"));
  EXPECT_NE(bad.messages.find("found \"\\x09k=x3c v=x64  C 4\" (a tab, where trovink writes spaces)"),
            std::string::npos)
      << bad.messages;
}

// An editor's "trim trailing whitespace": where every line that trovink ends
// with spaces (a program's names) lost them, a text shorter than its l=x
// gets back the spaces it lost; where some kept them, 00 as before, with a
// note that counts both.
TEST(Editors, TrimmedTrailingWhitespaceIsFound) {
  const std::string midi = mthd(1, 1, 480) + mtrk("00c000 00ff0103727920 00c101 00ff2f00");  // txt_dat=ry , two programs
  const std::string listing = list(midi, false);
  std::string all, texts_only;
  std::size_t from = 0;
  while (from < listing.size()) {
    std::size_t lf = listing.find('\n', from);
    if (lf == std::string::npos) lf = listing.size();
    std::string line = listing.substr(from, lf - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string cut = line;
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    all += cut + "\r\n";
    texts_only += (line.find("txt_dat=") != std::string::npos ? cut : line) + "\r\n";
    from = lf + 1;
  }
  const Rebuilt trimmed = rebuild_listing(all);
  EXPECT_EQ(trimmed.outcome.exit_code, 0) << trimmed.messages;
  EXPECT_EQ(trimmed.file, midi);
  EXPECT_NE(trimmed.messages.find("song.txt: note: trailing whitespace was trimmed (none of the 2 lines that trovink ends "
                                  "with spaces has them): the 1 texts shorter than their l=x are filled with the spaces "
                                  "they lost (20)\n"),
            std::string::npos)
      << trimmed.messages;
  const Rebuilt some = rebuild_listing(texts_only);
  EXPECT_EQ(some.file, mthd(1, 1, 480) + mtrk("00c000 00ff0103727900 00c101 00ff2f00"));
  EXPECT_EQ(some.messages.find("trailing whitespace"), std::string::npos) << some.messages;
}

}  // namespace
}  // namespace trovink::rebuild
