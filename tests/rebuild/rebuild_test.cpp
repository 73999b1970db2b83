// trovink-midi: the round trip over files, edits and their bytes, the notes
// on what a listing does not carry, bad listings and their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "io/platform/output.h"
#include "rebuild/cli.h"
#include "rebuild/file_bytes.h"
#include "rebuild/round_trip.h"
#include "system.h"

namespace trovink::rebuild {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string unhex(std::string_view hex) {
  std::string s;
  int high = -1;
  for (const char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      s += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  return s;
}

std::string be32(std::size_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string header(int tracks) { return unhex("4d546864 00000006 0001") + unhex(tracks == 1 ? "0001" : "0002") + unhex("01e0"); }
std::string track(std::string_view data_hex) {
  const std::string data = unhex(data_hex);
  return "MTrk" + be32(data.size()) + data;
}
// A track chunk with a declared length of its own.
std::string track(std::string_view data_hex, std::size_t length) { return "MTrk" + be32(length) + unhex(data_hex); }

// A small file with the common kinds of event (its listing is in the tests
// below): a name, a tempo, a GS reset; a program, notes under running status
// in two channels, a control change and a bend.
constexpr std::string_view kTrack0 = "00ff0304536f6e67 00ff510307a120 00f00a4110421240007f0041f7 00ff2f00";
constexpr std::string_view kTrack1 =
    "00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00040 00ff2f00";
std::string base() { return header(2) + track(kTrack0) + track(kTrack1); }

std::string replace(std::string s, std::string_view from, std::string_view to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << "not in the listing: " << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// --- the round trip over files ------------------------------------------------

std::vector<fs::path> project_files() {
  std::vector<fs::path> files;
  for (const char* dir : {"examples", "tests/fixtures", "fuzz/seeds", "tests/tables"})
    for (const auto& e : fs::directory_iterator(fs::path(TROVINK_SOURCE_DIR) / dir))
      if (e.path().extension() == ".mid") files.push_back(e.path());
  return files;
}

// Every well-formed file comes back byte for byte, in both time modes; one
// that holds what the listing does not carry (an undefined system message
// F9 or FD; a text of 1,500 bytes and texts with bytes after a NUL) comes
// back as the nearest file with the same listing.
TEST(RoundTrip, TheProjectsFilesComeBackExactly) {
  const auto files = project_files();
  ASSERT_GE(files.size(), 8u);
  for (const auto& f : files) {
    const std::string midi = read_file(f);
    const bool exact = f.filename() != "system_messages.mid" && f.filename() != "texts.mid";
    for (const bool total : {false, true})
      EXPECT_EQ(round_trip_failure(midi, total, exact), "") << f << (total ? " /t" : " /d");
  }
}

// (genmidi is a program of the build machine's: not run from a Windows test.)
#ifndef _WIN32
TEST(RoundTrip, GeneratedFilesComeBackExactly) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-gen";
  fs::create_directories(dir);
  for (const int size : {3854, 40000, 400000}) {
    const fs::path file = dir / ("gen" + std::to_string(size) + ".mid");
    const std::string command = std::string("\"") + TROVINK_GENMIDI_BINARY + "\" " + std::to_string(size) + " \"" +
                                file.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string midi = read_file(file);
    ASSERT_EQ(midi.size(), static_cast<std::size_t>(size));
    for (const bool total : {false, true}) EXPECT_EQ(round_trip_failure(midi, total, true), "") << size;
  }
  fs::remove_all(dir);
}
#endif

// Every prefix (a file cut short anywhere) and every single-byte change of
// a small file: the listing of the file written is the listing read.
TEST(RoundTrip, EveryPrefixAndByteChangeOfASmallFileIsAFixedPoint) {
  for (const std::string& midi : {base(), read_file(fs::path(TROVINK_SOURCE_DIR) / "examples/example.mid")}) {
    int failures = 0;
    auto check = [&](const std::string& d, const std::string& what) {
      for (const bool total : {false, true}) {
        const std::string why = round_trip_failure(d, total, false);
        if (!why.empty() && ++failures <= 5) ADD_FAILURE() << what << (total ? " /t: " : " /d: ") << why;
      }
    };
    for (std::size_t i = 0; i <= midi.size(); ++i) check(midi.substr(0, i), "prefix " + std::to_string(i));
    for (std::size_t i = 0; i < midi.size(); ++i)
      for (const unsigned char v : {0x00, 0x7F, 0x80, 0xFF, 0x01, 0xF0, 0x90}) {
        if (static_cast<unsigned char>(midi[i]) == v) continue;
        std::string d = midi;
        d[i] = static_cast<char>(v);
        check(d, "byte " + std::to_string(i) + " = " + std::to_string(v));
      }
    EXPECT_EQ(failures, 0);
  }
}

// The files the round-trip fuzzer found, each once a fault of the rebuild:
// each a fixed point now, with every prefix, within the fuzzer's bound on
// the file written (a few bytes never ask for 16 MiB).
TEST(RoundTrip, TheFuzzersFindingsAreFixedPoints) {
  Options bounded;
  bounded.max_output = std::uint64_t{1} << 24;
  int files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(TROVINK_SOURCE_DIR) / "tests/rebuild/fixtures")) {
    const std::string midi = read_file(e.path());
    ++files;
    for (std::size_t i = 0; i <= midi.size(); ++i)
      for (const bool total : {false, true})
        ASSERT_EQ(round_trip_failure(midi.substr(0, i), total, false, bounded), "") << e.path() << " prefix " << i;
  }
  EXPECT_GE(files, 8);
}

// A file cut inside a text that declares 133 million bytes, whose text
// holds a line feed and then what reads like a listing's first line: the
// text is the listing's last line, so the input ended inside it, and the
// file written ends there too.
TEST(RoundTrip, AFileCutInsideATextIsNotWrittenPastItsEnd) {
  const std::string midi = read_file(fs::path(TROVINK_SOURCE_DIR) / "tests/rebuild/fixtures/finding-7.mid");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
  EXPECT_EQ(r.file.size(), midi.size());
  EXPECT_EQ(r.file.substr(12), midi.substr(12));  // all but the high bytes of the header length and track count, which the listing hides
}

// Filler is held as runs: lengths patched between them land on their bytes,
// a gigabyte of it takes no memory until it is written, and the limit
// counts it.
TEST(FileBytes, FillerIsHeldAsRuns) {
  FileBytes f(std::uint64_t{1} << 40);
  const unsigned char abc[3] = {'a', 'b', 'c'}, xyz[3] = {'x', 'y', 'z'}, big[4] = {'D', 'X', 'Y', 'Z'};
  f.put(abc, 3);
  f.fill(0, 100);
  f.put('d');
  f.put(xyz, 3);
  f.fill(0x80, 2);   // a short fill, as bytes
  f.fill(0x80, 70);  // a run
  f.fill(0x80, 30);  // the same run, longer
  f.put(abc, 3);
  f.patch(103, big, 4);
  f.patch(209, big, 1);
  StringSink out;
  ASSERT_TRUE(f.write_to(out));
  EXPECT_EQ(out.text, "abc" + std::string(100, '\0') + "DXYZ" + std::string(102, '\x80') + "Dbc");
  EXPECT_EQ(f.size(), out.text.size());

  struct Counter final : Sink {
    std::uint64_t bytes = 0;
    char last = 0;
    bool write(const char* p, std::size_t n) override {
      bytes += n;
      last = p[n - 1];
      return true;
    }
  } counted;
  FileBytes g(std::uint64_t{1} << 40);
  g.fill(0, std::uint64_t{1} << 30);
  g.put('e');
  ASSERT_TRUE(g.write_to(counted));
  EXPECT_EQ(counted.bytes, (std::uint64_t{1} << 30) + 1);
  EXPECT_EQ(counted.last, 'e');

  FileBytes small(100);
  small.put(abc, 3);
  EXPECT_THROW(small.fill(0, 98), TooLarge);
  FileBytes counting(100, false);  // --check: the size alone
  counting.fill(0, 90);
  counting.put(abc, 3);
  EXPECT_EQ(counting.size(), 93u);
  EXPECT_THROW({ for (int i = 0; i < 10; ++i) counting.put('a'); }, TooLarge);
}

// The line end of the first line is the listing's: an editor that turned
// CR LF into LF changes nothing.
TEST(RoundTrip, ListingsWithLfLineEndsRebuildTheSame) {
  std::string listing = list(base(), false);
  std::string lf;
  for (std::size_t i = 0; i < listing.size(); ++i)
    if (!(listing[i] == '\r' && i + 1 < listing.size() && listing[i + 1] == '\n')) lf += listing[i];
  const Rebuilt r = rebuild_listing(lf);
  EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
  EXPECT_EQ(r.file, base());
  // And a last line without its line end.
  lf.pop_back();
  EXPECT_EQ(rebuild_listing(lf).file, base());
}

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
    EXPECT_EQ(r.file, header(2) + track(e.track0) + track(e.track1));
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
  EXPECT_EQ(r.file, header(2) + track(kTrack0) +
                        track("00c000 00903c64 603c00 00992464 002650 60804040 00b00764 00e00040 3aff2f00"));
  const Rebuilt back = rebuild_listing(replace(listing, "      192 ch=0 contc", "      100 ch=0 contc"));
  EXPECT_EQ(back.outcome.exit_code, 1);
  EXPECT_NE(back.messages.find("the time 100 is before the time before it (192): a delta time is below 2^28"),
            std::string::npos)
      << back.messages;
}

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
      {"an undefined system message F9", header(1) + track("00f9 00ff2f00"),
       "undefined system message F4, F9 or FD: written as F4"},
      {"a text with bytes after its NUL", header(1) + track("00ff0105 41004243 44 00ff2f00"),
       "the text is shown up to its NUL: the 4 bytes from the NUL on written as 00"},
      {"a meta event of 1024 bytes or more", header(1) + track(big_text + "00ff2f00"),
       "a meta event of 1104 bytes shows only its first 1023: the other 81 written as 00"},
      {"bytes after a chunk that is not MIDI", header(2) + track("00ff2f00") + "XYZW" + be32(4) + "more",
       "the bytes after the chunk that is not MIDI are not in the listing: none written"},
      {"a track's end inside a meta event's data, another track after it",
       header(2) + track("00ff010541424344 45", 6) + track("00ff2f00"),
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
  const std::string midi = header(1) + track("00ff010341 4200 00ff0503ce bb00 00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_EQ(r.file, midi);
  const std::string note = "note: the text is 1 byte shorter than its l=x: written with a NUL at its end";
  EXPECT_NE(r.messages.find(":11:36: " + note), std::string::npos) << r.messages;
  EXPECT_NE(r.messages.find(":12:36: " + note), std::string::npos) << r.messages;
  const std::string cafe = header(1) + track("00ff0305436166c3a9 00ff2f00");  // Café, in UTF-8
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
      header(2) + track("00903c") + track("00ff2f00"),
      // The last track: one track-end line per byte read past its end.
      header(1) + track("00f00541104212f7 00903c40", 5),
      // The block before a meta label, in the last track.
      header(1) + track("00ff010561626364 65 00ff2f00", 6),
      // Past the last announced track: a second chunk's bytes as events.
      header(1) + track("00ff2f00") + track("00903c40 00ff2f00"),
      // A file cut short inside its declared length.
      header(1) + track("00903c40 00ff2f00", 100).substr(0, 14 + 8 + 6),
      // Cut at a meta event's type: the read of its length passes the
      // track's end (one byte short), or does not (two bytes short).
      header(1) + track("00ff2f00 60ff", 7),
      header(1) + track("00ff2f00 60ff", 8),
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
  const std::string smf = header(1) + track("00903c40 00ff2f00");  // 14 + 16 = 30 bytes
  auto le32 = [](std::size_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const std::string riff = "RIFF" + le32(4 + 8 + 30) + "RMIDdata" + le32(30) + smf;
  EXPECT_EQ(round_trip_failure(riff, false, true), "");
  const std::string padded = "RIFF" + le32(4 + 8 + 31 + 1) + "RMIDdata" + le32(31) + header(1) +
                             track("00903c40 00c001 00ff2f00") + std::string(1, '\0');
  EXPECT_EQ(round_trip_failure(padded, false, true), "");
  // An event added: both sizes grow with the track.
  const Rebuilt r =
      rebuild_listing(replace(list(riff, false), "        0 meta t=x2f", "        0 ch=0 c_prs v=1\r\n        0 meta t=x2f"));
  EXPECT_EQ(r.file, "RIFF" + le32(4 + 8 + 33) + "RMIDdata" + le32(33) + header(1) + track("00903c40 00d001 00ff2f00"));

  // With a LIST chunk after the data chunk, its pad byte follows the data
  // chunk's new size, and the RIFF size with it: taken out where an edit
  // makes the size even, put in where it makes it odd.
  const std::string list_chunk = "LIST" + le32(16) + "INFOINAM" + le32(4) + "Song";
  const std::string odd = "RIFF" + le32(4 + 8 + 33 + 1 + 24) + "RMIDdata" + le32(33) + header(1) +
                          track("00ff0503616263 00ff2f00") + std::string(1, '\0') + list_chunk;
  const std::string even = "RIFF" + le32(4 + 8 + 34 + 24) + "RMIDdata" + le32(34) + header(1) +
                           track("00ff050461626364 00ff2f00") + list_chunk;
  EXPECT_EQ(round_trip_failure(odd, false, true), "");
  EXPECT_EQ(round_trip_failure(even, false, true), "");
  const Rebuilt taken = rebuild_listing(replace(list(odd, false), "lyric  =abc", "lyric  =abcd"));
  EXPECT_EQ(taken.file, even) << taken.messages;
  const std::string odd5 = "RIFF" + le32(4 + 8 + 35 + 1 + 24) + "RMIDdata" + le32(35) + header(1) +
                           track("00ff05056162636465 00ff2f00") + std::string(1, '\0') + list_chunk;
  const Rebuilt put = rebuild_listing(replace(list(even, false), "lyric  =abcd", "lyric  =abcde"));
  EXPECT_EQ(put.file, odd5) << put.messages;
}

// The manual's worked edit, byte for byte and message for message.
TEST(Manual, TheWorkedEdit) {
  const std::string midi = unhex("4d546864 00000006 0000 0001 01e0") + track("00ff510307a120 00903c64 83603c00 00ff2f00");
  std::string listing = list(midi, false);
  listing = replace(listing, "tempo  =  7 a1 20", "tempo  =  9 27 c0");
  listing = replace(listing, "nt_on k=x3c", "nt_on k=x3e");
  listing = replace(listing, "----- k=x3c", "----- k=x3e");
  const Rebuilt r = rebuild_listing(listing);
  EXPECT_EQ(r.file, unhex("4d546864 00000006 0000 0001 01e0") + track("00ff51030927c0 00903e64 83603e00 00ff2f00"));
  EXPECT_EQ(r.messages,
            "trovink-midi: song.txt:11:45: note: what follows the fields is not what they say (\" (600000) "
            "MM=100.000000\"): it is not read\n"
            "trovink-midi: song.txt:12:33: note: what follows the fields is not what they say (\"  D 4\"): it is not "
            "read\n"
            "trovink-midi: song.txt:13:33: note: what follows the fields is not what they say (\"  D 4\"): it is not "
            "read\n");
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
    EXPECT_EQ(r.file, header(2) + track(kTrack0) + track(c.track1)) << c.what;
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
  const std::string damaged = header(1) + track("00903c90 00b00780 8fffffff10903c00 00ff2f00");
  const Rebuilt back = rebuild_listing(list(damaged, false));
  EXPECT_EQ(back.file, damaged) << back.messages;
}

// --- what editors do --------------------------------------------------------------------

// An editor's "trim trailing whitespace": where every line that trovink ends
// with spaces (a program's names) lost them, a text shorter than its l=x
// gets back the spaces it lost; where some kept them, 00 as before, with a
// note that counts both.
TEST(Editors, TrimmedTrailingWhitespaceIsFound) {
  const std::string midi = header(1) + track("00c000 00ff0103727920 00c101 00ff2f00");  // txt_dat=ry , two programs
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
  EXPECT_EQ(some.file, header(1) + track("00c000 00ff0103727900 00c101 00ff2f00"));
  EXPECT_EQ(some.messages.find("trailing whitespace"), std::string::npos) << some.messages;
}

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

// --- the known exceptions (the manual's list) -------------------------------------

// Bytes behind a NUL in a meta text, which a later short exclusive message's
// decoding still sees: the rebuild writes 00 there, and tells it.
TEST(Exceptions, BytesBehindANulThatALaterLineSees) {
  const std::string midi = header(1) + track("00ff0105 007f0901f7 00f0017e 00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_TRUE(r.outcome.hidden_bytes_seen);
  EXPECT_TRUE(known_exception(r.outcome));
  EXPECT_NE(list(r.file, false).substr(20), list(midi, false).substr(20));
}

// A variable-length number written with more bytes than it needs, inside a
// track: the listing shows its value only, and the track's length then
// disagrees with its events; the counted length is written.
TEST(Exceptions, AnOverlongVariableLengthNumber) {
  const std::string midi = header(2) + track("8000903c40 00ff2f00") + track("00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_TRUE(r.outcome.lengths_disagree);
  EXPECT_TRUE(known_exception(r.outcome));
  EXPECT_EQ(r.file, header(2) + track("00903c40 00ff2f00") + track("00ff2f00"));
}

// Total time: a damaged file's delta time of 2^28 or more (five bytes) is
// an error, as a time that goes back is; delta time writes it back.
TEST(Exceptions, ADeltaOf2To28OrMoreInTotalTime) {
  const std::string midi = header(1) + track("8180808000 903c40 00ff2f00");
  EXPECT_EQ(rebuild_listing(list(midi, false)).file, midi);
  const Rebuilt r = rebuild_listing(list(midi, true));
  EXPECT_EQ(r.outcome.exit_code, 1);
  EXPECT_NE(r.messages.find("a delta time is below 2^28"), std::string::npos) << r.messages;
}

// A text whose line feed is followed by what reads as an event line: the
// text is taken to end at a NUL there.
TEST(Exceptions, ATextWhoseLineFeedIsFollowedByAnEventLine) {
  const std::string text = "ab\n        0 start";
  std::string hex = "00ff01";
  hex += "12";
  for (const char c : text) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
    hex += b;
  }
  const std::string midi = header(1) + track(hex + "00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_TRUE(known_exception(r.outcome));
  // A line feed followed by a line that is not one of the listing's stays
  // in the text.
  const std::string midi2 = header(1) + track("00ff0105 61620a6364 00ff2f00");
  EXPECT_EQ(rebuild_listing(list(midi2, false)).file, midi2);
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
      {"a listing converted to UTF-8: one of the program's own words in UTF-8",
       replace(list(header(1) + track("00b01000 00ff2f00"), false), "\x94\xC4\x97\x70\x91\x80\x8D\xEC",
               "\xE6\xB1\x8E\xE7\x94\xA8\xE6\x93\x8D\xE4\xBD\x9C"),  // 汎用操作
       "trovink-midi: song.txt:11:34: error: this listing was converted to UTF-8 (by trovink-utf8 or an editor): "
       "trovink-midi reads trovink's own listing, in Shift_JIS as trovink wrote it; list the MIDI file again with "
       "trovink, or convert the listing back (iconv -f UTF-8 -t CP932)\n"},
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

// --- the command line --------------------------------------------------------------

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("trovink-midi-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
  }
  int run(std::vector<std::string> args, std::string& err) {
    std::vector<const char*> argv = {"trovink-midi"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    StdioSystem system;
    StringSink sink;
    const int code = rebuild::run(static_cast<int>(argv.size() - 1), argv.data(), system, sink);
    err = sink.text;
    return code;
  }
  std::vector<fs::path> entries() {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename());
    return v;
  }
  fs::path dir_;
};

TEST_F(CommandLine, WritesOutThroughATemporaryFileAndLeavesNothingOnError) {
  const fs::path listing = dir_ / "song.txt", out = dir_ / "song.mid", bad = dir_ / "bad.txt";
  write(listing, list(base(), false));
  std::string err;
  EXPECT_EQ(run({listing.string(), out.string()}, err), 0) << err;
  EXPECT_EQ(read_file(out), base());
  // A bad listing leaves OUT as it was, and no temporary file.
  write(bad, replace(list(base(), false), "k=x3c", "k=xzz"));
  write(out, "old");
  EXPECT_EQ(run({bad.string(), out.string()}, err), 1);
  EXPECT_EQ(read_file(out), "old");
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_NE(err.find("bad.txt:18:25: error: expected a key, found \"zz v=x64  C 4\""), std::string::npos) << err;
  // An existing OUT is replaced.
  EXPECT_EQ(run({listing.string(), out.string()}, err), 0);
  EXPECT_EQ(read_file(out), base());
  EXPECT_EQ(entries().size(), 3u);
  // --check writes nothing.
  fs::remove(out);
  EXPECT_EQ(run({"--check", listing.string(), out.string()}, err), 0);
  EXPECT_FALSE(fs::exists(out));
}

// Messages that name the cause: the system's reason for a listing that
// can't be read, trovink16 by name, no place where the listing has none, a
// file name that holds a line feed.
TEST_F(CommandLine, MessagesNameTheCause) {
  std::string err;
  EXPECT_EQ(run({dir_.string(), (dir_ / "x.mid").string()}, err), 1);
  EXPECT_EQ(err, "trovink-midi: " + dir_.string() + ": error: can't read the listing: Is a directory\n");

  // 32,768 tracks in trovink16: the track after 32767 is -32768.
  std::string sixteen = "filename=a.mid\r\nstandard MIDI file\r\nheader length=6\r\nformat  =1\r\ntrack   =2\r\n"
                        "division=96\r\nmode    =delta time\r\n\r\n----------\r\ntrack -32768 data length=4\r\n";
  const Rebuilt r16 = rebuild_listing(sixteen);
  EXPECT_NE(r16.messages.find("song.txt:10:7: error: this is a listing of trovink16"), std::string::npos) << r16.messages;

  Options small;
  small.max_output = 20;
  const Rebuilt big = rebuild_listing(list(base(), false), small);
  EXPECT_EQ(big.messages, "trovink-midi: song.txt: error: the file would be larger than 20 bytes\n");

  // Messages that say how to fix it: a key in decimal, the kind word for a
  // line of another kind put inside a run of running-status lines; and a
  // line added without the names after its fields, or a comment, gets no
  // note at all.
  const std::string good = list(base(), false);
  EXPECT_EQ(rebuild_listing(replace(good, "nt_on k=x3c v=x64  C 4", "nt_on k=60 v=x64")).messages,
            "trovink-midi: song.txt:18:24: error: a key is written in hexadecimal after x: k=x3c for 60\n");
  EXPECT_NE(rebuild_listing(replace(good, "        0 ch=9 ----- k=x26 v=x50", "        0 ch=9 ----- p=  7 v=100\r\n        0 ch=9 ----- k=x26 v=x50"))
                .messages.find("(nt_on): write its kind word, contc, in place of -----"),
            std::string::npos);
  const Rebuilt added = rebuild_listing(replace(good, "        0 ch=0 pitch", "# louder\r\n        0 ch=0 contc p=  7 v=127\r\n        0 ch=0 pitch"));
  EXPECT_EQ(added.outcome.exit_code, 0);
  EXPECT_EQ(added.messages.find("what follows the fields"), std::string::npos) << added.messages;
  EXPECT_NE(added.file.find("\xb0\x07\x7f"), std::string::npos);

  // UTF-16, by name; a byte order mark is taken.
  const Rebuilt utf16 = rebuild_listing(std::string("\xFF\xFE" "f\0i\0", 6));
  EXPECT_EQ(utf16.messages, "trovink-midi: song.txt:1:1: error: this listing is UTF-16 (what Notepad calls Unicode): save it as UTF-8 or ANSI, or list the file again\n");
  EXPECT_EQ(rebuild_listing("\xEF\xBB\xBF" + list(base(), false)).file, base());

  std::string named = list(base(), false);
  named.replace(0, named.find('\r'), "filename=two\r\nlines.mid");
  const Rebuilt two = rebuild_listing(named);
  EXPECT_EQ(two.outcome.exit_code, 0) << two.messages;
  EXPECT_EQ(two.file, base());
}

TEST_F(CommandLine, OptionsAndUsage) {
  std::string err;
  EXPECT_EQ(run({"--version"}, err), 0);  // on standard output (tests/help_test.sh)
  EXPECT_EQ(err, "");
  EXPECT_EQ(run({"--bogus"}, err), 1);
  EXPECT_EQ(err.rfind("trovink-midi: unknown option --bogus\nusage:", 0), 0u);
  EXPECT_EQ(run({"a", "b", "c"}, err), 1);
  EXPECT_EQ(err.rfind("trovink-midi: too many arguments\n", 0), 0u);
  EXPECT_EQ(run({(dir_ / "none.txt").string(), (dir_ / "x.mid").string()}, err), 1);
  EXPECT_NE(err.find("none.txt: "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "x.mid"));
}

// Standard output a terminal: no MIDI file is written there (and the
// listing is not even read); --check writes nothing, so it runs.
TEST(CommandLineTerminal, RefusesToWriteAMidiFileToATerminal) {
  class Terminal final : public System {
   public:
    std::unique_ptr<Source> open(const std::string&, std::string&) override {
      ++opened;
      return std::make_unique<MemorySource>(listing);
    }
    std::unique_ptr<OutputFile> create(const std::string&, std::string& reason) override {
      reason = "not to be created";
      return nullptr;
    }
    bool stdout_is_terminal() override { return true; }
    std::string listing = list(base(), false);
    int opened = 0;
  } terminal;
  StringSink err;
  const char* const argv[] = {"trovink-midi", nullptr};
  EXPECT_EQ(rebuild::run(1, argv, terminal, err), 1);
  EXPECT_EQ(err.text,
            "trovink-midi: refusing to write a MIDI file to a terminal: name the output file, or redirect standard "
            "output\n");
  EXPECT_EQ(terminal.opened, 0);
  const char* const check[] = {"trovink-midi", "--check", nullptr};
  StringSink err2;
  EXPECT_EQ(rebuild::run(2, check, terminal, err2), 0) << err2.text;
}

// The program's edges: standard input and output through a pipe.
#ifndef _WIN32
TEST(Process, ReadsStandardInputAndWritesStandardOutput) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-process";
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "song.txt", std::ios::binary);
    f << list(base(), false);
  }
  const std::string command = std::string("\"") + TROVINK_MIDI_BINARY + "\" < \"" + (dir / "song.txt").string() +
                              "\" > \"" + (dir / "out.mid").string() + "\" && \"" + TROVINK_MIDI_BINARY + "\" - - < \"" +
                              (dir / "song.txt").string() + "\" | cmp - \"" + (dir / "out.mid").string() + "\"";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir / "out.mid"), base());
  fs::remove_all(dir);
}

// A signal that ends the run while the temporary file is there takes the
// file with it, and still ends the process as that signal.
TEST(Process, ASignalLeavesNoTemporaryFile) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-signal";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string reason;
      const auto out = platform::create_output((dir / "out.mid").string(), "out.mid", reason);
      if (out && out->write("MThd", 4) && !fs::is_empty(dir)) raise(signal_number);
      _exit(3);  // the file was not made, or the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(fs::is_empty(dir));
  }
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace trovink::rebuild
