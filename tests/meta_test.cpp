// Meta events: type, length, label, and the text, byte listing or tempo.
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

class Meta : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Meta);

// One track holding `events`, listed in delta time.
std::string list_track(Program program, const std::string& events) {
  const auto result = list(program, smf({events}));
  EXPECT_EQ(result.code, 0);
  return result.out;
}

// `n` data bytes in hexadecimal, each made by `value(i)`.
template <typename F>
std::string data_hex(int n, F value) {
  std::string hex;
  char piece[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(piece, sizeof piece, " %02x", value(i) & 0xFF);
    hex += piece;
  }
  return hex;
}

TEST_P(Meta, PrintsTheThreeExampleLines) {
  const std::string events = "00 ff 51 03 07 a1 20  00 ff 2f 00  00 ff 03 05 50 69 61 6e 6f";
  EXPECT_EQ(list_track(GetParam(), events),
            one_track(events,
                      "        0 meta t=x51 l=x 3 tempo  =  7 a1 20 (500000) MM=120.000000\n"
                      "        0 meta t=x2f l=x 0 endtrack\n"
                      "        0 meta t=x 3 l=x 5 track_n=Piano\n"));
}

TEST_P(Meta, NamesEveryTypeWithItsForm) {
  struct Case {
    const char* type;
    const char* line;  // after "meta " for the data 41 07 a1
  };
  const std::vector<Case> cases = {
      {"00", "t=x 0 l=x 3 seq_ptn= 41  7 a1"},
      {"01", "t=x 1 l=x 3 txt_dat=A\a\xa1"},
      {"02", "t=x 2 l=x 3 cpright=A\a\xa1"},
      {"03", "t=x 3 l=x 3 track_n=A\a\xa1"},
      {"04", "t=x 4 l=x 3 inst_nm=A\a\xa1"},
      {"05", "t=x 5 l=x 3 lyric  =A\a\xa1"},
      {"06", "t=x 6 l=x 3 marker =A\a\xa1"},
      {"07", "t=x 7 l=x 3 cue_pnt=A\a\xa1"},
      {"08", "t=x 8 l=x 3 undefin=A\a\xa1"},
      {"09", "t=x 9 l=x 3 other  = 41  7 a1"},
      {"0a", "t=x a l=x 3 other  = 41  7 a1"},
      {"1f", "t=x1f l=x 3 other  = 41  7 a1"},
      {"20", "t=x20 l=x 3 channel= 41  7 a1"},
      {"21", "t=x21 l=x 3 port_No= 41  7 a1"},
      {"22", "t=x22 l=x 3 other  = 41  7 a1"},
      {"2f", "t=x2f l=x 3 endtrack 41  7 a1"},
      {"51", "t=x51 l=x 3 tempo  = 41  7 a1 (4261793) MM=14.078581"},
      {"54", "t=x54 l=x 3 smpte  = 41  7 a1"},
      {"58", "t=x58 l=x 3 beat   = 41  7 a1"},
      {"59", "t=x59 l=x 3 scale  = 41  7 a1"},
      {"7e", "t=x7e l=x 3 other  = 41  7 a1"},
      {"7f", "t=x7f l=x 3 original 41  7 a1"},
      {"80", "t=x80 l=x 3 other  = 41  7 a1"},
      {"ff", "t=xff l=x 3 other  = 41  7 a1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string events = std::string("00 ff ") + c.type + " 03 41 07 a1";
    // The text bytes A, BEL and 0xA1 (half-width 。) pass through unchanged.
    const std::string line = std::string("        0 meta ") + c.line;
    const std::string expected =
        expect_listing(1, "track 0 data length=7\n") + line + "\r\n" + sjis("---------- track 0 end\n");
    EXPECT_EQ(list_track(GetParam(), events), expected);
  }
}

TEST_P(Meta, PrintsTheTempoFromTheFirstThreeBytesWhateverTheLength) {
  const std::string events =
      "00 ff 51 03 0f 42 40"      // 1000000
      " 00 ff 51 04 07 a1 20 00"  // four bytes listed, the fourth plays no part
      " 00 ff 51 03 00 00 01"     // the fastest tempo
      " 00 ff 51 03 ff ff ff"     // the slowest
      " 00 ff 51 03 00 00 00"     // no finite metronome value
      " 00 ff 51 05 0f 42 40 07 a1";
  EXPECT_EQ(list_track(GetParam(), events),
            one_track(events,
                      "        0 meta t=x51 l=x 3 tempo  =  f 42 40 (1000000) MM=60.000000\n"
                      "        0 meta t=x51 l=x 4 tempo  =  7 a1 20  0 (500000) MM=120.000000\n"
                      "        0 meta t=x51 l=x 3 tempo  =  0  0  1 (1) MM=60000000.000000\n"
                      "        0 meta t=x51 l=x 3 tempo  = ff ff ff (16777215) MM=3.576279\n"
                      "        0 meta t=x51 l=x 3 tempo  =  0  0  0 (0) MM=inf\n"
                      "        0 meta t=x51 l=x 5 tempo  =  f 42 40  7 a1 (1000000) MM=60.000000\n"));
}

TEST_P(Meta, AShortTempoTakesTheTerminatorAndWhatEarlierEventsLeft) {
  const std::string events =
      "00 ff 51 03 0f 42 40"  // leaves 0f 42 40
      " 00 ff 51 02 07 a1"    // 07 a1, terminator: 07 a1 00
      " 00 ff 51 01 0f"       // 0f, terminator, then the stale 00: 0f 00 00
      " 00 ff 7f 03 0f 42 40"
      " 00 ff 51 00"     // terminator, then 42 40
      " 00 ff 01 01 42"  // 42, terminator, 40
      " 00 ff 51 00";    // terminator, terminator, 40
  EXPECT_EQ(list_track(GetParam(), events),
            one_track(events,
                      "        0 meta t=x51 l=x 3 tempo  =  f 42 40 (1000000) MM=60.000000\n"
                      "        0 meta t=x51 l=x 2 tempo  =  7 a1 (499968) MM=120.007680\n"
                      "        0 meta t=x51 l=x 1 tempo  =  f (983040) MM=61.035156\n"
                      "        0 meta t=x7f l=x 3 original  f 42 40\n"
                      "        0 meta t=x51 l=x 0 tempo  = (16960) MM=3537.735849\n"
                      "        0 meta t=x 1 l=x 1 txt_dat=B\n"
                      "        0 meta t=x51 l=x 0 tempo  = (64) MM=937500.000000\n"));
}

TEST_P(Meta, PassesTextsThroughUpToTheFirstZeroByte) {
  const std::string events =
      "00 ff 05 04 89 cc b3 c0"      // 歌ｳﾀ in Shift_JIS
      " 00 ff 06 05 41 0a 42 0d 43"  // an LF becomes CR LF; a CR stays as it is
      " 00 ff 01 03 41 00 42"        // a 0 byte ends the text
      " 00 ff 03 00"                 // empty, and the loop goes on after it
      " 00 ff 02 02 09 7f";          // control bytes as they are
  EXPECT_EQ(list_track(GetParam(), events),
            expect_listing(1, "track 0 data length=" + std::to_string(bytes(events).size()) +
                                  "\n"
                                  "        0 meta t=x 5 l=x 4 lyric  =歌ｳﾀ\n"
                                  "        0 meta t=x 6 l=x 5 marker =A\nB") +
                "\rC\r\n" +
                sjis("        0 meta t=x 1 l=x 3 txt_dat=A\n"
                     "        0 meta t=x 3 l=x 0 track_n=\n"
                     "        0 meta t=x 2 l=x 2 cpright=\t\x7f\n"
                     "---------- track 0 end\n"));
}

TEST_P(Meta, CutsTextsAt1023Bytes) {
  const auto letter = [](int i) { return 'a' + i % 26; };
  std::string text1023, text1024;
  for (int i = 0; i < 1023; ++i) text1023 += static_cast<char>(letter(i));
  const std::string events = "00 ff 01 " + hex(vlq(1023)) + data_hex(1023, letter) +   // whole
                             " 00 ff 01 " + hex(vlq(1024)) + data_hex(1024, letter) +  // the last byte cut
                             " 00 ff 2f 00";
  EXPECT_EQ(list_track(GetParam(), events), one_track(events, "        0 meta t=x 1 l=x3ff txt_dat=" + text1023 +
                                                                  "\n"
                                                                  "        0 meta t=x 1 l=x400 txt_dat=" +
                                                                  text1023 +
                                                                  "\n"
                                                                  "        0 meta t=x2f l=x 0 endtrack\n"));
}

TEST_P(Meta, ListsTheFirst1023BytesOfALongEventAndReadsTheRest) {
  const auto value = [](int i) { return i * 7 + 3; };
  std::string listed;
  char piece[4];
  for (int i = 0; i < 1023; ++i) {
    std::snprintf(piece, sizeof piece, " %2x", value(i) & 0xFF);
    listed += piece;
  }
  const std::string events = "00 ff 7f " + hex(vlq(1500)) + data_hex(1500, value) + " 00 ff 2f 00";
  EXPECT_EQ(list_track(GetParam(), events), one_track(events, "        0 meta t=x7f l=x5dc original" + listed +
                                                                  "\n"
                                                                  "        0 meta t=x2f l=x 0 endtrack\n"));

  // The same bytes with a longer length, cut off by the end of the file: the
  // read that meets it ends the track too, before the label is printed.
  const std::string cut = "00 ff 7f " + hex(vlq(2000)) + data_hex(1500, value);
  EXPECT_EQ(list_track(GetParam(), cut), expect_listing(1,
                                                        "track 0 data length=1505\n"
                                                        "        0 meta t=x7f l=x7d0 ---------- track 0 end\n"
                                                        "original" +
                                                            listed + "\n"));
}

TEST_P(Meta, ReadsLengthsOfSeveralBytesInThirtyTwoBits) {
  const std::string events = "00 ff 00 81 00" + data_hex(128, [](int i) { return i; }) +
                             " 00 ff 00 80 80 00"        // 0 in three bytes
                             " 00 ff 7f 90 80 80 80 00"  // bit 32 and up are lost: 0
                             " 00 ff 2f 00";
  std::string listed;
  char piece[4];
  for (int i = 0; i < 128; ++i) {
    std::snprintf(piece, sizeof piece, " %2x", i);
    listed += piece;
  }
  EXPECT_EQ(list_track(GetParam(), events), one_track(events, "        0 meta t=x 0 l=x80 seq_ptn=" + listed +
                                                                  "\n"
                                                                  "        0 meta t=x 0 l=x 0 seq_ptn=\n"
                                                                  "        0 meta t=x7f l=x 0 original\n"
                                                                  "        0 meta t=x2f l=x 0 endtrack\n"));
}

TEST_P(Meta, EndsTheListingWhenTheFileEndsInsideTheEvent) {
  struct Case {
    const char* events;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"00 ff", "meta t=x" + ff(GetParam())},
      {"00 ff 01", "meta t=x 1"},
      {"00 ff 01 81 80", "meta t=x 1"},
      // The data loop stops at the end of the file however long the length;
      // the -1 is kept as the byte ff.
      {"00 ff 7f 8f ff ff ff 7f 01 02", "meta t=x7f l=xffffffff original  1  2 ff"},
      {"00 ff 05 80 80 80 80 10 41 42", "meta t=x 5 l=x10 lyric  =AB\xff"},
      {"00 ff 51 05 07 a1", "meta t=x51 l=x 5 tempo  =  7 a1 ff (500223) MM=119.946504"},
      // ff, the terminator, and then the third byte of the track length 00 01 86 a0
      // that the track header left in the buffer.
      {"00 ff 51 05", "meta t=x51 l=x 5 tempo  = ff (16711814) MM=3.590275"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    // The track is declared long enough that only the file's end stops it.
    const auto result = list(GetParam(), mthd(1, 1, 480) + mtrk(c.events, 100000));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, expect_listing(1, "track 0 data length=100000\n") + "        0 " + c.line + "\r\n");
  }
}

TEST_P(Meta, TrackEndLinesComeBeforeTheLabel) {
  // Past the end of the last track every read prints a track-end line: those
  // of the length stand after the type, those of the data before the label.
  const std::string data = "00 ff 01 03 41 42 43";
  auto result = list(GetParam(), mthd(1, 1, 480) + mtrk(data, 4));
  EXPECT_EQ(result.out, expect_listing(1,
                                       "track 0 data length=4\n"
                                       "        0 meta t=x 1 l=x 3 ---------- track 0 end\n"
                                       "---------- track 1 end\n"
                                       "---------- track 2 end\n"
                                       "txt_dat=ABC\n"
                                       "---------- track 3 end\n"));
  result = list(GetParam(), mthd(1, 1, 480) + mtrk(data, 3));
  EXPECT_EQ(result.out, expect_listing(1,
                                       "track 0 data length=3\n"
                                       "        0 meta t=x 1---------- track 0 end\n"
                                       " l=x 3 ---------- track 1 end\n"
                                       "---------- track 2 end\n"
                                       "---------- track 3 end\n"
                                       "txt_dat=ABC\n"
                                       "---------- track 4 end\n"));
  // With a track still to come the event is abandoned where the track ends.
  result = list(GetParam(), mthd(1, 2, 480) + mtrk("00 ff 01 03 41") + mtrk("00 ff 2f 00"));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, expect_listing(2,
                                       "track 0 data length=5\n"
                                       "        0 meta t=x 1 l=x 3 ---------- track 0 end\n"
                                       "track 1 data length=4\n"
                                       "        0 meta t=x2f l=x 0 endtrack\n"
                                       "---------- track 1 end\n"));
}

TEST_P(Meta, ListsTheEndOfTrackEventsOfTwoTracks) {
  const std::string track1 =
      "00 f1 23 00 f2 10 02 00 f3 05 00 f4 00 f5 01 00 02 00 f6 00 f8 00 40 00 f9 00 fa 00 fb 00 fc 00 fd 00 fe 60 ff "
      "2f "
      "00";
  const std::string lines0 =
      "track 0 data length=6\n"
      "        0 ---- -----running status error 45\n"
      "        0 meta t=x2f l=x 0 endtrack\n"
      "---------- track 0 end\n";
  const std::string lines1 =
      "track 1 data length=39\n"
      "        0 ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ x23\n"
      "        0 ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ x10 x 2\n"
      "        0 ｿﾝｸﾞｾﾚｸﾄ x 5\n"
      "        0 未定義\n"
      "        0 partch c=1\n"
      "        0 ---- ----- c=2\n"
      "        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"
      "        0 ﾀｲﾐﾝｸﾞｸﾛｯｸ\n"
      "        0 ---- -----running status error 40\n"
      "        0 未定義\n"
      "        0 start\n"
      "        0 continue\n"
      "        0 stop\n"
      "        0 未定義\n"
      "        0 ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)\n"
      "       96 meta t=x2f l=x 0 endtrack\n"
      "---------- track 1 end\n";
  const auto result = list(GetParam(), smf({"00 45 00 ff 2f 00", track1}));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, expect_listing(2, lines0 + lines1));
}

}  // namespace
}  // namespace trovink::test
