// Where trovink16's 16-bit integers show in the listing.
#include "support.h"

namespace trovink::test {
namespace {

// The lines after the header of a one-track file that differ between the
// programs; every other test of the suite expects the same bytes of both.
struct Difference {
  const char* what;
  const char* data;  // the track's events, its declared length their own
  const char* trovink;
  const char* trovink16;
};

const Difference kDifferences[] = {
    {"velocity at the end of input", "00 90 3c",  //
     "        0 ch=0 nt_on k=x3c---------- track 0 end\n v=xffffffff  C 4\n",
     "        0 ch=0 nt_on k=x3c---------- track 0 end\n v=xffff  C 4\n"},
    {"key at the end of input", "00 90",  //
     "        0 ch=0 nt_on---------- track 0 end\n k=xffffffff---------- track 1 end\n v=xffffffff  -1\n",
     "        0 ch=0 nt_on---------- track 0 end\n k=xffff---------- track 1 end\n v=xffff  -1\n"},
    {"pitch bend at the end of input", "00 e0 00",  //
     "        0 ch=0 pitch l=x 0---------- track 0 end\n m=xffffffff ;bend=-8320\n",
     "        0 ch=0 pitch l=x 0---------- track 0 end\n m=xffff ;bend=-8320\n"},
    {"meta type at the end of input", "00 ff",  //
     "        0 meta ---------- track 0 end\nt=xffffffff---------- track 1 end\n\n",
     "        0 meta ---------- track 0 end\nt=xffff---------- track 1 end\n\n"},
    {"exclusive data at the end of input", "00 f7 02 f7",  //
     "        0 F7_sts l=2 f7---------- track 0 end\n ffffffff ;EOX\n",
     "        0 F7_sts l=2 f7---------- track 0 end\n ffff ;EOX\n"},
    {"system common data at the end of input", "00 f3",  //
     "        0 ｿﾝｸﾞｾﾚｸﾄ---------- track 0 end\n xffffffff\n",
     "        0 ｿﾝｸﾞｾﾚｸﾄ---------- track 0 end\n xffff\n"},
    {"running status error at the end of input", "00",  //
     "        0 ---------- track 0 end\n---- -----running status error ffffffff\n",
     "        0 ---------- track 0 end\n---- -----running status error ffff\n"},
    // 65535 is -1 in 16 bits: no data is read, the name comes from the
    // buffer (the track header's length bytes), and the listing ends.
    {"exclusive length of 65535", "00 f0 83 ff 7f 00 f6",  //
     "        0 F0_sts l=65535  0 f6---------- track 0 end\n ffffffff\n",
     "        0 F0_sts l=-1 ; \n"},
    // 32768 is -32768: no data is read; the bytes are read as events.  In
    // trovink the command byte is left from the track header: its length 7.
    {"exclusive length of 32768", "00 f0 82 80 00 41 f6",  //
     "        0 F0_sts l=32768 41 f6---------- track 0 end\n ffffffff ;Roland dev=246 mod=255 cmd=7\n",
     "        0 F0_sts l=-32768 ; \n       65 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n"},
    // 65536 + 5 keeps its low 16 bits: 5.
    {"exclusive length of 65541", "00 f0 84 80 05 43 10 27 00 f7 00 f6",  //
     "        0 F0_sts l=65541 43 10 27  0 f7  0 f6---------- track 0 end\n ffffffff ;Yamaha TG100\n",
     "        0 F0_sts l=5 43 10 27  0 f7 ;Yamaha TG100\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n"},
};

TEST(Widths, TheListingsDifferWhereTrovink16sIntegersShow) {
  for (const Difference& d : kDifferences) {
    const std::string file = smf({d.data});
    const std::string track = "track 0 data length=" + std::to_string(bytes(d.data).size()) + "\n";
    EXPECT_EQ(list(Program::trovink, file).out, expect_listing(1, track + d.trovink)) << d.what;
    EXPECT_EQ(list(Program::trovink16, file).out, expect_listing(1, track + d.trovink16)) << d.what;
  }
}

// After the track-end line of track 32767, trovink16's track number wraps to
// -32768, which is below the announced count: it resumes with a chunk header.
TEST(Widths, TrackNumbersWrapAfter32767InTrovink16) {
  const std::string file = mthd(1, 1, 480) + mtrk("00 f6") + std::string(32767, '\0') + mtrk("00 f8");
  const auto narrow = list(Program::trovink16, file);
  EXPECT_EQ(narrow.code, 1);
  const std::string tail = sjis("---------- track 32767 end\ntrack -32768 data length=2\n        0 ﾀｲﾐﾝｸﾞｸﾛｯｸ\n"
                                "---------- track -32768 end\ntrovink:can't read\n");
  ASSERT_GE(narrow.out.size(), tail.size());
  EXPECT_EQ(narrow.out.substr(narrow.out.size() - tail.size()), tail);
  // The lines before are the same in both programs; trovink reads on.
  const auto wide = list(Program::trovink, file);
  EXPECT_EQ(wide.code, 0);
  const std::string before = narrow.out.substr(0, narrow.out.size() - tail.size());
  EXPECT_EQ(wide.out.substr(0, before.size()), before);
  EXPECT_NE(wide.out.find("---------- track 32768 end\r\n"), std::string::npos);
}

}  // namespace
}  // namespace trovink::test
