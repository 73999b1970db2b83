// trovink-midi: the round trip over files, their prefixes and byte changes,
// the fuzzers' findings; the file held as bytes and runs; the known
// exceptions to the fixed point.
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

// --- the round trip over files ------------------------------------------------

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

// --- the known exceptions (the manual's list) -------------------------------------

// Bytes behind a NUL in a meta text, which a later short exclusive message's
// decoding still sees: the rebuild writes 00 there, and tells it.
TEST(Exceptions, BytesBehindANulThatALaterLineSees) {
  const std::string midi = mthd(1, 1, 480) + mtrk("00ff0105 007f0901f7 00f0017e 00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_TRUE(r.outcome.hidden_bytes_seen);
  EXPECT_TRUE(known_exception(r.outcome));
  EXPECT_NE(list(r.file, false).substr(20), list(midi, false).substr(20));
}

// A variable-length number written with more bytes than it needs, inside a
// track: the listing shows its value only, and the track's length then
// disagrees with its events; the counted length is written.
TEST(Exceptions, AnOverlongVariableLengthNumber) {
  const std::string midi = mthd(1, 2, 480) + mtrk("8000903c40 00ff2f00") + mtrk("00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_TRUE(r.outcome.lengths_disagree);
  EXPECT_TRUE(known_exception(r.outcome));
  EXPECT_EQ(r.file, mthd(1, 2, 480) + mtrk("00903c40 00ff2f00") + mtrk("00ff2f00"));
}

// Total time: a damaged file's delta time of 2^28 or more (five bytes) is
// an error, as a time that goes back is; delta time writes it back.
TEST(Exceptions, ADeltaOf2To28OrMoreInTotalTime) {
  const std::string midi = mthd(1, 1, 480) + mtrk("8180808000 903c40 00ff2f00");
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
  const std::string midi = mthd(1, 1, 480) + mtrk(hex + "00ff2f00");
  const Rebuilt r = rebuild_listing(list(midi, false));
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_TRUE(known_exception(r.outcome));
  // A line feed followed by a line that is not one of the listing's stays
  // in the text.
  const std::string midi2 = mthd(1, 1, 480) + mtrk("00ff0105 61620a6364 00ff2f00");
  EXPECT_EQ(rebuild_listing(list(midi2, false)).file, midi2);
}

}  // namespace
}  // namespace trovink::rebuild
