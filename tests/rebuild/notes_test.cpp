// trovink-midi: the notes on what a listing does not carry, the RIFF
// sizes, the manual's worked edit.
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

// --- what the listing does not carry -------------------------------------------

struct Filled {
  const char* what;
  std::string midi;
  const char* note;  // "" where the file comes back exactly
};

// Each case writes the nearest file with the same listing, with a note that
// --strict makes an error.
TEST(Notes, WhatTheListingDoesNotCarry) {
  std::string big_text = "00ff01" + std::string("8850");  // a text of 1104 bytes
  for (int i = 0; i < 1104; ++i) big_text += "61";
  const Filled cases[] = {
      {"an undefined system message F9", mthd(1, 1, 480) + mtrk("00f9 00ff2f00"),
       "undefined system message F4, F9 or FD: written as F4"},
      {"a text with bytes after its NUL", mthd(1, 1, 480) + mtrk("00ff0105 41004243 44 00ff2f00"),
       "the text is shown up to its NUL: the 4 bytes from the NUL on written as 00"},
      {"a meta event of 1024 bytes or more", mthd(1, 1, 480) + mtrk(big_text + "00ff2f00"),
       "a meta event of 1104 bytes shows only its first 1023: the other 81 written as 00"},
      {"bytes after a chunk that is not MIDI", mthd(1, 2, 480) + mtrk("00ff2f00") + "XYZW" + big_endian(4, 4) + "more",
       "the bytes after the chunk that is not MIDI are not in the listing: none written"},
      {"a track's end inside a meta event's data, another track after it",
       mthd(1, 2, 480) + mtrk("00ff010541424344 45", 6) + mtrk("00ff2f00"),
       "track 0 ends inside an event: the 2 bytes of a meta event's data read before its end are not in the listing"},
  };
  for (const Filled& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool total : {false, true}) {
      const std::string listing = list(c.midi, total);
      const Rebuilt r = rebuild_listing(listing);
      ASSERT_EQ(r.outcome.exit_code, 0) << r.messages;
      if (*c.note == '\0') {
        EXPECT_EQ(r.file, c.midi);
        EXPECT_EQ(r.messages, "");
        continue;
      }
      EXPECT_NE(r.messages.find(std::string(": note: ") + c.note), std::string::npos) << r.messages;
      EXPECT_EQ(round_trip_failure(c.midi, total, false), "");
      const Rebuilt strict = rebuild_listing(listing, Options{.strict = true});
      EXPECT_EQ(strict.outcome.exit_code, 1);
      EXPECT_EQ(strict.file, "");
      const std::string what(c.note, std::string_view(c.note).rfind(": "));
      EXPECT_NE(strict.messages.find(": error: " + what + ": the listing does not carry it (--strict)\n"),
                std::string::npos)
          << strict.messages;
    }
  }
}

// A text one byte shorter than its length: the NUL of a NUL-ended text (the
// file comes back exactly), or a trailing space an editor trimmed; the
// listing cannot tell, so each such text gets a note.  And a listing with
// LF line ends whose texts are UTF-8 (the file's own) is not one that was
// converted.
TEST(Notes, ATextOneByteShortAndUtf8TextsWithLfLineEnds) {
  const std::string midi = mthd(1, 1, 480) + mtrk("00ff010341 4200 00ff0503ce bb00 00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_EQ(r.file, midi);
  const std::string note = "note: the text is 1 byte shorter than its l=x: written with a NUL at its end";
  EXPECT_NE(r.messages.find(":11:36: " + note), std::string::npos) << r.messages;
  EXPECT_NE(r.messages.find(":12:36: " + note), std::string::npos) << r.messages;
  const std::string cafe = mthd(1, 1, 480) + mtrk("00ff0305436166c3a9 00ff2f00");  // Café, in UTF-8
  std::string lf;
  for (const char c : list(cafe, false))
    if (c != '\r') lf += c;
  const Rebuilt back = rebuild_listing(lf);
  EXPECT_EQ(back.outcome.exit_code, 0) << back.messages;
  EXPECT_EQ(back.file, cafe);
}

// Damaged files whose listing shows a track's end inside an event: the
// declared length stays where the listing shows the file holding exactly
// that, and the file comes back exactly.
TEST(Notes, TrackEndsInsideEventsComeBackExactly) {
  const std::string cases[] = {
      // The middle track's abandoned note: the next header follows.
      mthd(1, 2, 480) + mtrk("00903c") + mtrk("00ff2f00"),
      // The last track: one track-end line per byte read past its end.
      mthd(1, 1, 480) + mtrk("00f00541104212f7 00903c40", 5),
      // The block before a meta label, in the last track.
      mthd(1, 1, 480) + mtrk("00ff010561626364 65 00ff2f00", 6),
      // Past the last announced track: a second chunk's bytes as events.
      mthd(1, 1, 480) + mtrk("00ff2f00") + mtrk("00903c40 00ff2f00"),
      // A file cut short inside its declared length.
      mthd(1, 1, 480) + mtrk("00903c40 00ff2f00", 100).substr(0, 14 + 8 + 6),
      // Cut at a meta event's type: the read of its length passes the
      // track's end (one byte short), or does not (two bytes short).
      mthd(1, 1, 480) + mtrk("00ff2f00 60ff", 7),
      mthd(1, 1, 480) + mtrk("00ff2f00 60ff", 8),
  };
  // The files cut short come with the warning that trovink gives for them,
  // and are errors under --strict and --check.
  const std::string cut[std::size(cases)] = {
      "", "", "", "", "track 0 of 1 (8 of 100 data bytes)", "", "track 0 of 1 (6 of 8 data bytes)",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (const bool total : {false, true}) {
      const std::string& midi = cases[i];
      const Rebuilt r = rebuild_listing(list(midi, total));
      EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
      EXPECT_EQ(r.file, midi) << list(midi, total) << r.messages;
      if (cut[i].empty()) {
        EXPECT_EQ(r.messages, "");
        continue;
      }
      const std::string warning = "warning: the file ends inside " + cut[i] + ", as the listing does: it was cut short\n";
      EXPECT_NE(r.messages.find(warning), std::string::npos) << r.messages;
      for (const Options o : {Options{.check = true}, Options{.strict = true}}) {
        const Rebuilt e = rebuild_listing(list(midi, total), o);
        EXPECT_EQ(e.outcome.exit_code, 1);
        EXPECT_NE(e.messages.find("error: the file ends inside " + cut[i]), std::string::npos) << e.messages;
      }
    }
}

// RIFF: the sizes as listed, moved by what an edit adds.
TEST(Riff, SizesAndThePadByteFollowTheSmf) {
  const std::string smf = mthd(1, 1, 480) + mtrk("00903c40 00ff2f00");  // 14 + 16 = 30 bytes
  auto le32 = [](std::size_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const std::string riff = "RIFF" + le32(4 + 8 + 30) + "RMIDdata" + le32(30) + smf;
  EXPECT_EQ(round_trip_failure(riff, false, true), "");
  const std::string padded = "RIFF" + le32(4 + 8 + 31 + 1) + "RMIDdata" + le32(31) + mthd(1, 1, 480) +
                             mtrk("00903c40 00c001 00ff2f00") + std::string(1, '\0');
  EXPECT_EQ(round_trip_failure(padded, false, true), "");
  // An event added: both sizes grow with the track.
  const Rebuilt r =
      rebuild_listing(replace(list(riff, false), "        0 meta t=x2f", "        0 ch=0 c_prs v=1\r\n        0 meta t=x2f"));
  EXPECT_EQ(r.file, "RIFF" + le32(4 + 8 + 33) + "RMIDdata" + le32(33) + mthd(1, 1, 480) + mtrk("00903c40 00d001 00ff2f00"));

  // With a LIST chunk after the data chunk, its pad byte follows the data
  // chunk's new size, and the RIFF size with it: taken out where an edit
  // makes the size even, put in where it makes it odd.
  const std::string list_chunk = "LIST" + le32(16) + "INFOINAM" + le32(4) + "Song";
  const std::string odd = "RIFF" + le32(4 + 8 + 33 + 1 + 24) + "RMIDdata" + le32(33) + mthd(1, 1, 480) +
                          mtrk("00ff0503616263 00ff2f00") + std::string(1, '\0') + list_chunk;
  const std::string even = "RIFF" + le32(4 + 8 + 34 + 24) + "RMIDdata" + le32(34) + mthd(1, 1, 480) +
                           mtrk("00ff050461626364 00ff2f00") + list_chunk;
  EXPECT_EQ(round_trip_failure(odd, false, true), "");
  EXPECT_EQ(round_trip_failure(even, false, true), "");
  const Rebuilt taken = rebuild_listing(replace(list(odd, false), "lyric  =abc", "lyric  =abcd"));
  EXPECT_EQ(taken.file, even) << taken.messages;
  const std::string odd5 = "RIFF" + le32(4 + 8 + 35 + 1 + 24) + "RMIDdata" + le32(35) + mthd(1, 1, 480) +
                           mtrk("00ff05056162636465 00ff2f00") + std::string(1, '\0') + list_chunk;
  const Rebuilt put = rebuild_listing(replace(list(even, false), "lyric  =abcd", "lyric  =abcde"));
  EXPECT_EQ(put.file, odd5) << put.messages;
}

// The manual's worked edit, byte for byte and message for message.
TEST(Manual, TheWorkedEdit) {
  const std::string midi = bytes("4d546864 00000006 0000 0001 01e0") + mtrk("00ff510307a120 00903c64 83603c00 00ff2f00");
  std::string listing = list(midi, false);
  listing = replace(listing, "tempo  =  7 a1 20", "tempo  =  9 27 c0");
  listing = replace(listing, "nt_on k=x3c", "nt_on k=x3e");
  listing = replace(listing, "----- k=x3c", "----- k=x3e");
  const Rebuilt r = rebuild_listing(listing);
  EXPECT_EQ(r.file, bytes("4d546864 00000006 0000 0001 01e0") + mtrk("00ff51030927c0 00903e64 83603e00 00ff2f00"));
  EXPECT_EQ(r.messages,
            "trovink-midi: song.txt:11:45: note: what follows the fields is not what they say (\" (600000) "
            "MM=100.000000\"): it is not read\n"
            "trovink-midi: song.txt:12:33: note: what follows the fields is not what they say (\"  D 4\"): it is not "
            "read\n"
            "trovink-midi: song.txt:13:33: note: what follows the fields is not what they say (\"  D 4\"): it is not "
            "read\n");
}

}  // namespace
}  // namespace trovink::rebuild
