// The library's face: what the outcome of a run tells, and the warnings the
// programs write on standard error from it.  The listing itself is the same
// as ever; the other tests hold it.
#include <string>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

class Face : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Face);

// Three tracks: 4, 6 and 2 bytes of data.
const std::string kTrack0 = mtrk("00 90 3c 64");
const std::string kTrack1 = mtrk("00 ff 01 02 68 69");
const std::string kTrack2 = mtrk("00 f6");
const std::string kWhole = smf_file({kTrack0, kTrack1, kTrack2});

std::string riff(const std::string& data, std::size_t declared, const std::string& after = "") {
  const auto le32 = [](std::size_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  return "RIFF" + le32(12 + data.size() + after.size()) + "RMIDdata" + le32(declared) + data + after;
}

TEST_P(Face, AWholeFile) {
  const Listing r = list(GetParam(), kWhole);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const Outcome& o = r.outcome;
  EXPECT_EQ(o.message, "");
  EXPECT_TRUE(o.reached_end);
  EXPECT_FALSE(o.write_failed);
  EXPECT_EQ(o.bytes_read, kWhole.size());
  EXPECT_TRUE(o.in_tracks);
  EXPECT_EQ(o.track, 2);
  EXPECT_EQ(o.track_count, 3);
  EXPECT_EQ(o.track_length, 2);
  EXPECT_EQ(o.track_data_read, 2u);
  EXPECT_FALSE(o.ends_inside_track);
  EXPECT_EQ(o.bytes_after_last_track, 0u);
}

TEST_P(Face, WhereTheInputEnds) {
  const std::string name = GetParam() == Program::trovink ? "trovink" : "trovink16";
  const std::string warning = name + ": warning: song.mid ";
  const std::size_t data1 = 14 + kTrack0.size() + 8;  // where track 1's data begins
  struct Case {
    std::string what;
    std::string file;
    int code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"cut in the first track", kWhole.substr(0, 14 + 8 + 3), 0,
       warning + "ends inside track 0 of 3 (3 of 4 data bytes read)\r\n"},
      {"cut at the start of a track's data", kWhole.substr(0, data1), 0,
       warning + "ends inside track 1 of 3 (0 of 6 data bytes read)\r\n"},
      {"cut in a text of the middle track", kWhole.substr(0, data1 + 5), 0,
       warning + "ends inside track 1 of 3 (5 of 6 data bytes read)\r\n"},
      {"cut in the last track", kWhole.substr(0, kWhole.size() - 1), 0,
       warning + "ends inside track 2 of 3 (1 of 2 data bytes read)\r\n"},
      // An exclusive that reads on past the track's length and the input's
      // end: the track's end line is listed, and the file is still cut.
      {"cut in an exclusive longer than its track", smf_file({mtrk("00 f0 7f 01 02", 10)}), 0,
       warning + "ends inside track 0 of 1 (5 of 10 data bytes read)\r\n"},
      // An exclusive of length -1 ends the listing before the input's end:
      // the rest is read all the same to tell where the file ends.
      {"a listing that stops early in a whole file", smf_file({mtrk("00 f0 ff ff ff ff 7f 00 f6")}), 0, ""},
      {"a listing that stops early in a cut file", smf_file({mtrk("00 f0 ff ff ff ff 7f 00 f6", 12)}), 0,
       warning + "ends inside track 0 of 1 (9 of 12 data bytes read)\r\n"},
      {"bytes after the last track", kWhole + "abc", 0, warning + "has 3 bytes after its last track\r\n"},
      {"a last track of length 0 with data", smf_file({kTrack0, mtrk("00 f6", 0)}), 0,
       warning + "has 2 bytes after its last track\r\n"},
      {"a header announcing no track", smf_file({}) + kTrack0 + "x", 0,
       warning + "has 1 bytes after its last track\r\n"},
      // Inside the RIFF data chunk the bytes count; the pad byte after a
      // chunk of odd size and the wrapper's further chunks do not.
      {"RIFF, bytes after the last track inside the data chunk", riff(kWhole + "ab", kWhole.size() + 2), 0,
       warning + "has 2 bytes after its last track\r\n"},
      {"RIFF, a pad byte", riff(kWhole + "a", kWhole.size() + 1, std::string(1, '\0')), 0,
       warning + "has 1 bytes after its last track\r\n"},
      {"RIFF, a pad byte after the whole file", riff(kWhole, kWhole.size(), std::string(1, '\0')), 0, ""},
      {"RIFF, a LIST chunk after the data chunk", riff(kWhole, kWhole.size(), "LIST" + bytes("04 00 00 00") + "INFO"), 0,
       ""},
      {"RIFF, cut inside a track", riff(kWhole.substr(0, kWhole.size() - 1), kWhole.size()), 0,
       warning + "ends inside track 2 of 3 (1 of 2 data bytes read)\r\n"},
      // A file that ends at a track's end with tracks still due, or inside a
      // chunk header, fails as ever and warns of nothing.
      {"a missing track", kWhole.substr(0, kWhole.size() - kTrack2.size()), 1, ""},
      {"cut in a track's chunk header", kWhole.substr(0, kWhole.size() - kTrack2.size() + 6), 1, ""},
      {"cut in the file header", kWhole.substr(0, 10), 1, ""},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"/d", "/t"}) {
      const Listing r = list(GetParam(), c.file, mode);
      EXPECT_EQ(r.code, c.code) << c.what << " " << mode;
      EXPECT_EQ(r.err, c.err) << c.what << " " << mode;
      EXPECT_EQ(r.outcome.reached_end, c.code == 0) << c.what;
      if (c.code == 0) {
        EXPECT_EQ(r.outcome.bytes_read, c.file.size()) << c.what;
      }
    }
  }
}

TEST_P(Face, AMissingTrack) {
  // The outcome still tells the last track that was read whole.
  const Listing r = list(GetParam(), smf_file({kTrack0, kTrack1}).replace(11, 1, 1, '\x03'));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.outcome.message, "trovink:can't read");
  EXPECT_TRUE(r.out.ends_with("---------- track 1 end\r\ntrovink:can't read\r\n"));
  EXPECT_FALSE(r.outcome.reached_end);
  EXPECT_TRUE(r.outcome.in_tracks);
  EXPECT_EQ(r.outcome.track, 1);
  EXPECT_EQ(r.outcome.track_count, 3);
  EXPECT_EQ(r.outcome.track_data_read, 6u);
  EXPECT_FALSE(r.outcome.ends_inside_track);
}

TEST_P(Face, NotAMidiFileAndAFileThatCannotBeOpened) {
  const Listing riff_x = list(GetParam(), "RIFX1234");
  EXPECT_EQ(riff_x.outcome.message, "trovink:this file is not midi file");
  EXPECT_FALSE(riff_x.outcome.in_tracks);
  EXPECT_EQ(riff_x.outcome.bytes_read, 4u);
  const Listing unopened = list_source(GetParam(), nullptr, "song.mid");
  EXPECT_EQ(unopened.outcome.message, "trovink:can't open");
  EXPECT_EQ(unopened.outcome.bytes_read, 0u);
  EXPECT_FALSE(unopened.outcome.reached_end);
}

}  // namespace
}  // namespace trovink::test
