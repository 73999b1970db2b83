// trovink-midi: the counting of reads against a track's declared length
// (rebuild/reads.h).  Where the listing shows a track's end (a track-end
// line, or none before the listing ends), how many reads the track held
// before it, the length its chunk is written with, and what is reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rebuild/round_trip.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

// A note on and off and the end of the track: 12 bytes.
constexpr std::string_view kNotes = "00903c40 00803c00 00ff2f00";
const std::string kNoteOff = "        0 ch=0 n_off k=x3c v=x 0  C 4\r\n";
const std::string kEndOfTrack = "        0 meta t=x2f l=x 0 endtrack\r\n";

// The length fields of the file's track chunks, in order.
std::vector<std::uint32_t> track_lengths(const std::string& file) {
  std::vector<std::uint32_t> lengths;
  for (std::size_t at = file.find("MTrk"); at != std::string::npos && at + 8 <= file.size();
       at = file.find("MTrk", at + 8)) {
    std::uint32_t v = 0;
    for (std::size_t i = at + 4; i < at + 8; ++i) v = v << 8 | static_cast<unsigned char>(file[i]);
    lengths.push_back(v);
  }
  return lengths;
}

std::string cut_after(const std::string& s, const std::string& line) {
  const std::size_t at = s.find(line);
  EXPECT_NE(at, std::string::npos) << "not in the listing: " << line;
  return s.substr(0, at + line.size());
}

struct Case {
  const char* what;
  std::string listing;
  std::vector<std::uint32_t> lengths;  // the track chunks' length fields written
  std::string messages;                // all that goes to standard error
  int exit_code = 0;
  Options options = {};
  bool lengths_disagree = false;  // Outcome::lengths_disagree
};

TEST(Reads, TheTracksLengthFromWhereTheListingShowsItsEnd) {
  const std::string one = list(mthd(1, 1, 480) + mtrk(kNotes), false);
  const std::string two = list(mthd(1, 2, 480) + mtrk(kNotes) + mtrk("00ff2f00"), false);
  const std::string hint = " (unless edited, the file has a variable-length number written with more bytes than it needs)";
  const Case cases[] = {
      // The listing as trovink wrote it: the declared length is the count.
      {"the declared length held", one, {12}, ""},
      {"the last track's end inside an event: a track-end line for each read after it",
       list(mthd(1, 1, 480) + mtrk(kNotes, 8), false), {8}, ""},
      {"a middle track's end inside an event: the event abandoned, the next track's header after it",
       list(mthd(1, 2, 480) + mtrk("00903c") + mtrk("00ff2f00"), false), {3, 4}, ""},
      {"a delta time written in two bytes where one does: the listing shows one",
       list(mthd(1, 1, 480) + mtrk("8000903c40 00803c00 00ff2f00"), false), {12},
       "trovink-midi: song.txt:10:1: note: track 0: the header says 13 bytes, the listing holds 12: written as 12" +
           hint + "\n",
       0, {}, true},

      // Edits: the count where the end line stands.
      {"an event taken out", replace(one, kNoteOff, ""), {8},
       "trovink-midi: song.txt:10:1: note: track 0: the header says 12 bytes, the listing holds 8: written as 8" + hint +
           "\n",
       0, {}, true},
      {"an event added", replace(one, kNoteOff, kNoteOff + kNoteOff), {16},
       "trovink-midi: song.txt:10:1: note: track 0: the header says 12 bytes, the listing holds 16: written as 16\n",
       0, {}, true},
      {"the declared length edited, the end line where it was", replace(one, "length=12", "length=100"), {12},
       "trovink-midi: song.txt:10:1: note: track 0: the header says 100 bytes, the listing holds 12: written as 12" +
           hint + "\n",
       0, {}, true},
      {"an End of Track line taken out, a track after it: the reads before the end from the declared length",
       replace(two, kEndOfTrack, ""), {12, 4},
       "trovink-midi: song.txt:10:1: note: track 0 ends inside an event: the 4 bytes of a delta time read before its "
       "end are not in the listing (an End of Track line taken out, unless the file was damaged so), written as "
       "filler\n"},
      {"the same under --strict", replace(two, kEndOfTrack, ""), {},
       "trovink-midi: song.txt:10:1: error: track 0 ends inside an event: the listing does not carry it (--strict)\n",
       1, {.strict = true}},

      // No end line before the listing ends.
      {"the file cut short inside the declared length", list(mthd(1, 1, 480) + mtrk(kNotes, 20).substr(0, 30), false),
       {20},
       "trovink-midi: song.txt:14:1: warning: the file ends inside track 0 of 1 (12 of 20 data bytes), as the listing "
       "does: it was cut short\n"},
      {"the same under --check", list(mthd(1, 1, 480) + mtrk(kNotes, 20).substr(0, 30), false), {},
       "trovink-midi: song.txt:14:1: error: the file ends inside track 0 of 1 (12 of 20 data bytes), as the listing "
       "does: it was cut short\n",
       1, {.check = true}},
      {"the file cut inside an event: the value shown for the end of input is no read",
       list(mthd(1, 1, 480) + mtrk("00903c", 20).substr(0, 14 + 8 + 3), false), {20},
       "trovink-midi: song.txt:12:1: warning: the file ends inside track 0 of 1 (3 of 20 data bytes), as the listing "
       "does: it was cut short\n"},
      // The read after the last line, which found the end of the listing,
      // counts: where the track's end line was due, it is one read past the
      // declared length.
      {"the listing cut where a middle track's end line was due", cut_after(two, kEndOfTrack), {13},
       "trovink-midi: song.txt:10:1: note: track 0: the header says 12 bytes, but the listing goes on beyond them with "
       "no end of the track: written as 13\n"
       "trovink-midi: song.txt:14:1: warning: the file ends inside track 0 of 2 (12 of 13 data bytes), as the listing "
       "does: it was cut short\n"},
      {"the listing cut inside a middle track's declared length", cut_after(two, kNoteOff), {12},
       "trovink-midi: song.txt:13:1: warning: the file ends inside track 0 of 2 (8 of 12 data bytes), as the listing "
       "does: it was cut short\n"},
      {"the listing going on beyond the declared length with no end line",
       replace(replace(one, "length=12", "length=4"), "---------- track 0 end\r\n", ""), {13},
       "trovink-midi: song.txt:10:1: note: track 0: the header says 4 bytes, but the listing goes on beyond them with "
       "no end of the track: written as 13\n"
       "trovink-midi: song.txt:14:1: warning: the file ends inside track 0 of 1 (12 of 13 data bytes), as the listing "
       "does: it was cut short\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rebuilt r = rebuild_listing(c.listing, c.options);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(r.outcome.exit_code, c.exit_code);
    EXPECT_EQ(track_lengths(r.file), c.lengths);
    EXPECT_EQ(r.outcome.lengths_disagree, c.lengths_disagree);
  }
}

}  // namespace
}  // namespace trovink::rebuild
