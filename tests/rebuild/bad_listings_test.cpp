// trovink-midi: a listing kept whole, and bad listings with their messages.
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

// --- a listing kept whole ----------------------------------------------------------

// Every cut of a listing: an error where it cuts a line, a file written cut
// with trovink's warning where it cuts a track between lines, and never a
// file that is silently short.
TEST(Structure, EveryCutOfAListingIsTold) {
  const std::string midi = read_file(fs::path(TROVINK_SOURCE_DIR) / "examples/example.mid");
  const std::string listing = list(midi, false);
  const std::size_t first_line = listing.find('\n') + 1;
  int errors = 0, warned = 0;
  for (std::size_t i = first_line; i < listing.size(); ++i) {
    const std::string cut = listing.substr(0, i);
    const Rebuilt r = rebuild_listing(cut);
    if (r.outcome.exit_code != 0) {
      ++errors;
      EXPECT_EQ(r.file, "") << i;
      continue;
    }
    const bool whole = r.file == midi;  // only the last line end taken off
    if (!whole) {
      ++warned;
      EXPECT_EQ(cut.back(), '\n') << "a line cut at " << i << " gave a file: " << r.messages;
      EXPECT_TRUE(r.messages.find(": warning: the file ends inside track ") != std::string::npos ||
                  r.messages.find(": warning: the listing ends inside track ") != std::string::npos)
          << i << r.messages;
    } else {
      EXPECT_EQ(i, listing.size() - 2) << r.messages;  // only the last line end taken off
    }
  }
  EXPECT_GT(errors, 0);
  EXPECT_GT(warned, 0);
}

struct Shape {
  const char* what;
  std::string listing;
  int exit_code;
  const char* message;  // a part of what goes to standard error ("" for nothing at all)
  Options options = {};
};

TEST(Structure, LineEndsBlankLinesAndATakenOutEndOfTrack) {
  const std::string good = list(base(), false);
  const std::string end_of_track = "        0 meta t=x2f l=x 0 endtrack\r\n";
  const std::size_t last_eot = good.rfind(end_of_track);
  std::string no_last_eot = good;
  no_last_eot.erase(last_eot, end_of_track.size());
  std::string no_first_eot = good;
  no_first_eot.erase(good.find(end_of_track), end_of_track.size());
  const Shape cases[] = {
      {"a blank line at the end", good + "\r\n", 0, ""},
      {"a blank LF line at the end", good + "\n", 0, ""},
      {"the last line end taken off", good.substr(0, good.size() - 2), 0, ""},
      {"cut inside the last line", good.substr(0, good.size() - 6), 1, ": error: "},
      {"cut inside an event line", good.substr(0, good.find("k=x3c") + 2), 1, ": error: "},
      {"cut after a whole event's fields", good.substr(0, good.find("k=x3c v=x64") + 11), 1,
       ": error: the listing ends inside this line, which has no line end: it was cut short"},
      {"cut before a track's end line", good.substr(0, good.find("---------- track 0 end")), 0,
       ": warning: the file ends inside track 0 of 2 (32 of 33 data bytes), as the listing does: it was cut short"},
      {"the last track's End of Track taken out", no_last_eot, 0,
       "note: track 1 ends inside an event: the 4 bytes of a delta time read before its end are not in the "
       "listing (an End of Track line taken out, unless the file was damaged so), written as filler"},
      {"the same under --strict", no_last_eot, 1,
       "error: track 1 ends inside an event: the listing does not carry it (--strict)", Options{.strict = true}},
      {"the first track's End of Track taken out", no_first_eot, 0,
       "note: track 0 ends inside an event: the 4 bytes of a delta time read before its end are not in the "
       "listing (an End of Track line taken out"},
  };
  for (const Shape& c : cases) {
    const Rebuilt r = rebuild_listing(c.listing, c.options);
    EXPECT_EQ(r.outcome.exit_code, c.exit_code) << c.what << "\n" << r.messages;
    if (*c.message == '\0') {
      EXPECT_EQ(r.messages, "") << c.what;
      EXPECT_EQ(r.file, base()) << c.what;
    } else {
      EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.what << "\n" << r.messages;
    }
    if (c.exit_code != 0) {
      EXPECT_EQ(r.file, "") << c.what;
    }
  }
}

// --- bad listings ----------------------------------------------------------------

struct Bad {
  const char* what;
  std::string listing;
  const char* message;  // the whole of what goes to standard error
};

TEST(BadListings, StopWithOneMessageAndWriteNothing) {
  const std::string good = list(base(), false);
  const std::string total = list(base(), true);
  const Bad cases[] = {
      {"random bytes", "\x01\x02garbage\r\n",
       "trovink-midi: song.txt:1:1: error: expected the line filename=... that begins trovink's listing, found "
       "\"\\x01\\x02garbage\"\n"},
      {"the first line alone", "filename=song.mid\r\n",
       "trovink-midi: song.txt:2:1: error: expected the line standard MIDI file, found the end of the listing\n"},
      {"a missing header line", replace(good, "division=480\r\n", ""),
       "trovink-midi: song.txt:6:1: error: expected the line division=..., found \"mode    =delta time\"\n"},
      {"a typo in a hex field", replace(good, "k=x3c v=x64", "k=x3g v=x64"),
       "trovink-midi: song.txt:18:26: error: expected \" v=x\" and the second byte, found \"g v=x64  C 4\"\n"},
      {"a byte above ff", replace(good, "k=x3c v=x64", "k=x13c v=x64"),
       "trovink-midi: song.txt:18:25: error: a key: a byte is at most ff, found 13c\n"},
      {"a misspelt kind word", replace(good, "nt_on k=x3c", "nt_no k=x3c"),
       "trovink-midi: song.txt:18:16: error: expected the kind of a channel message (n_off, nt_on, after, contc, "
       "progc, c_prs, pitch or -----), found \"nt_no k=x3c v=x64  C 4\"\n"},
      {"a cut-off line", good.substr(0, good.find("k=x3c") + 4),
       "trovink-midi: song.txt:18:26: error: expected \" v=x\" and the second byte, found the end of the listing\n"},
      {"a running-status line with no channel status before it",
       replace(good, "        0 ch=0 progc p=  0 GM pf grand piano   LA acou piano 1 PCM a piano 1  \r\n        0 ch=0 nt_on k=x3c v=x64  C 4\r\n", ""),
       "trovink-midi: song.txt:17:11: error: a running-status line (-----) with no channel status in force before "
       "it in its track\n"},
      {"fields of another kind than the running status", replace(good, "ch=0 ----- k=x3c v=x 0  C 4", "ch=0 ----- v=3"),
       "trovink-midi: song.txt:19:11: error: a running-status line whose fields are not those of the status in force "
       "(nt_on): write its kind word, c_prs, in place of -----\n"},
      {"a meta label misspelt", replace(good, "endtrack", "endtrak"),
       "trovink-midi: song.txt:14:28: error: expected the label of a meta event (txt_dat=, tempo  =, endtrack and so "
       "on), found \"endtrak\"\n"},
      {"total time that goes back", replace(total, "      192 ch=0 contc", "       10 ch=0 contc"),
       "trovink-midi: song.txt:23:1: error: the time 10 is before the time before it (192): a delta time is below "
       "2^28\n"},
      {"a listing of trovink16", replace(good, "division=480", "division=-32768"),
       "trovink-midi: song.txt:6:10: error: this is a listing of trovink16 (16-bit widths), which trovink-midi does "
       "not rebuild: list the file with trovink\n"},
      {"a listing converted to UTF-8 where it was read as bytes: one of the program's own words in UTF-8",
       replace(list(mthd(1, 1, 480) + mtrk("00b01000 00ff2f00"), false), "\x94\xC4\x97\x70\x91\x80\x8D\xEC",
               "\xE6\xB1\x8E\xE7\x94\xA8\xE6\x93\x8D\xE4\xBD\x9C"),  // 汎用操作
       "trovink-midi: song.txt:11:34: error: this listing was converted to UTF-8 (by trovink-utf8 or an editor), but "
       "its lines before were read as trovink's bytes: give --texts=auto (or japanese, western, utf-8) to read it all "
       "back from UTF-8, or --like ORIGINAL; or list the MIDI file again with trovink\n"},
      {"a selection of trovink-utf8", "selection=--channel=0\n" + good,
       "trovink-midi: song.txt:1:1: error: this is a selection of trovink-utf8 (its first line selection=...), which "
       "holds only some of the file's events: trovink-midi rebuilds a whole listing; show the file again without the "
       "selection\n"},
      {"trovink-utf8's columns of bars and clock time", "                     " + good,
       "trovink-midi: song.txt:1:1: error: this listing has trovink-utf8's columns of bars (--bars) or clock time "
       "(--clock) before its lines: trovink-midi reads the listing without them; show the file again without --bars "
       "and --clock\n"},
      {"an event after the last track's header count", replace(good, "track   =2", "track   =1"),
       "trovink-midi: song.txt:16:1: error: expected an event line, found \"track 1 data length=33\"\n"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.what);
    const Rebuilt r = rebuild_listing(b.listing);
    EXPECT_EQ(r.outcome.exit_code, 1);
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.messages, b.message);
  }
}

}  // namespace
}  // namespace trovink::rebuild
