// Exclusive events (F0 and F7): the listing of their bytes, the manufacturer
// names, and the naming of Roland, Kawai, Korg, Yamaha and universal messages.
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

class Sysex : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Sysex);

// ---- building files and expected lines ----------------------------------

// An exclusive event at delta time 0: status, length, data.
std::string event(int status, const std::string& data) {
  return std::string(1, '\0') + static_cast<char>(status) + vlq(data.size()) + data;
}
std::string f0(const std::string& hex) { return event(0xF0, bytes(hex)); }
std::string f7(const std::string& hex) { return event(0xF7, bytes(hex)); }

// " %2x" of every byte.
std::string listed(const std::string& data) {
  std::string s;
  char piece[8];
  for (unsigned char c : data) {
    std::snprintf(piece, sizeof piece, " %2x", c);
    s += piece;
  }
  return s;
}

// The line of an exclusive event at time 0, without its line end: the kind
// word, the length, every byte, then `after` (the name frame and texts).
std::string line(const char* kind, const std::string& data, const std::string& after) {
  return "        0 " + std::string(kind) + " l=" + std::to_string(data.size()) + listed(data) + after;
}
std::string f0_line(const std::string& hex, const std::string& after) { return line("F0_sts", bytes(hex), after); }
std::string f7_line(const std::string& hex, const std::string& after) { return line("F7_sts", bytes(hex), after); }

// The names printed in the frame for the manufacturers whose messages are named.
const std::map<int, std::string> kDecodedMakers = {
    {0x40, "Kawaii"}, {0x41, "Roland"},           {0x42, "Korg  "},
    {0x43, "Yamaha"}, {0x7E, "univ:non-realtime"}, {0x7F, "univ:realtime"},
};

// Data bytes in, the texts after the name frame out.
struct Case {
  std::string data;   // hexadecimal, from byte 0
  std::string texts;  // UTF-8, "\t" a tab
};

// Lists each case as the only event of a fresh file, so that the bytes
// beyond its data are those the chunk headers leave: the track's length in
// bytes 0 to 3, the division's bytes (01 E0) in 4 and 5, zero from 6 on.
void expect_texts(Program program, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string data = f0(c.data);
    const int maker = static_cast<unsigned char>(bytes(c.data)[0]);
    const std::string after = " ;" + kDecodedMakers.at(maker) + " " + c.texts;
    EXPECT_EQ(list(program, smf_file({track_chunk(data)})).out, one_track_listing(data, f0_line(c.data, after) + "\n"));
  }
}

// ---- the worked examples ------------------------------------------------

TEST_P(Sysex, ExclusiveLinesOfTheTrackExample) {
  const std::string track0 = bytes(
      "00 c0 44  00 b0 07 64  00 90 3c 64  83 60 3c 00  00 80 3c 40  0a a0 3c 20  00 d0 40  00 e0 00 40"
      "  00 99 24 64  00 26 50  00 f0 04 01 02 03 f7  00 f7 01 f7  00 45  00 ff 2f 00");
  const std::string listing = list(GetParam(), smf_file({track_chunk(track0)})).out;
  EXPECT_NE(listing.find(sjis("\n        0 F0_sts l=4  1  2  3 f7 ;Sequential \n")), std::string::npos) << listing;
  EXPECT_NE(listing.find(sjis("\n        0 F7_sts l=1 f7 ;EOX\n")), std::string::npos) << listing;
}

TEST_P(Sysex, GsResetLine) {
  const std::string data = f0("41 10 42 12 40 00 7F 00 41 F7") + f7("f7");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out,
            one_track_listing(data,
                              "        0 F0_sts l=10 41 10 42 12 40  0 7f  0 41 f7 ;Roland GS reset \n"
                              "        0 F7_sts l=1 f7 ;EOX\n"));
}

// ---- manufacturer names -------------------------------------------------

// Every ID of the three sections, named as the manufacturer lists give them.
TEST_P(Sysex, ManufacturerNamesOfEveryId) {
  const std::map<int, std::string> one_byte = {
      {0x01, "Sequential"},
      {0x02, "IDP   "},
      {0x03, "Voyetra/Octave-Plateau"},
      {0x04, "MOOG  "},
      {0x05, "Passport Design"},
      {0x06, "Lexicon"},
      {0x07, "Kurzwail"},
      {0x08, "Fender"},
      {0x09, "Gulbransen"},
      {0x0A, "AKG Acoustic"},
      {0x0B, "Voyce Music"},
      {0x0C, "WaveFrame Corp"},
      {0x0D, "ADA Signal Processors"},
      {0x0E, "Garfield Electronics"},
      {0x0F, "Ensoniq"},
      {0x10, "Oberheim"},
      {0x11, "Apple computer"},
      {0x12, "Gray Matter Response"},
      {0x13, "Mimetics"},
      {0x14, "Palm Tree Instruments"},
      {0x15, "JL Cooper"},
      {0x16, "Lowrey"},
      {0x17, "Adams-Smith"},
      {0x18, "E-mu Systems"},
      {0x19, "Harmony Systems"},
      {0x1A, "ART   "},
      {0x1B, "Baldwin"},
      {0x1C, "Eventide"},
      {0x1D, "Inventronics"},
      {0x1E, "Key Concepts"},
      {0x1F, "Clarity"},
      {0x20, "Passac"},
      {0x21, "SIEL  "},
      {0x22, "Synthaxe"},
      {0x23, "Stepp "},
      {0x24, "Hohner"},
      {0x25, "Twister"},
      {0x26, "Solton"},
      {0x27, "Jellinghaus MS"},
      {0x28, "Southworth Music Systems"},
      {0x29, "ＰＰＧ"},
      {0x2A, "ＪＥＮ"},
      {0x2B, "SSL Limited"},
      {0x2C, "Audio Vertriebe-Hanveld"},
      {0x2D, "Neve  "},
      {0x2E, "Soundtracs Ltd"},
      {0x2F, "Elka  "},
      {0x30, "Dynacord"},
      {0x31, "Intercont Electronics"},
      {0x32, "Drawmen"},
      {0x33, "Clavia Digital Inst"},
      {0x34, "Ziklus Limited"},
      {0x35, "General Electronics Music Corp."},
      {0x36, "Chetah Marketing"},
      {0x37, "C.T.M."},
      {0x38, "Simmons UK"},
      {0x39, "Soundcraft Electronics"},
      {0x3A, "Steinberg Digital Audio"},
      {0x3B, "Wersi "},
      {0x3C, "Aveb Electronik Ab"},
      {0x3D, "Digigram"},
      {0x3E, "Waldorf"},
      {0x3F, "Quasimidi"},
      {0x40, "Kawaii"},
      {0x41, "Roland"},
      {0x42, "Korg  "},
      {0x43, "Yamaha"},
      {0x44, "Casio "},
      {0x45, "?(Japan)"},
      {0x46, "Kamiya Studio"},
      {0x47, "Akai  "},
      {0x48, "Japan Victor"},
      {0x49, "明創社"},
      {0x4A, "星野楽器"},
      {0x4B, "Fujitsu"},
      {0x4C, "Sony  "},
      {0x4D, "日伸音波製作所(Maxon)"},
      {0x4E, "TEAC  "},
      {0x4F, "ｼｽﾃﾑﾌﾟﾛﾀﾞｸﾄ"},
      {0x50, "Matusita electric"},
      {0x51, "Fostex"},
      {0x52, "ZOOM"},
      {0x53, "Midori Erectronics"},
      {0x54, "RAMSA(Matusita Communication Industrial)"},
      {0x55, "Suzuki Musical Inst Mfg"},
      {0x7D, "univ:academic"},
      {0x7E, "univ:non-realtime"},
      {0x7F, "univ:realtime"},
  };
  const std::map<int, std::string> three_byte_00 = {
      {0x01, "Symetric"},
      {0x02, "Music Logic Systems"},
      {0x03, "PAIA"},
      {0x04, "Othertech"},
      {0x05, "K-Muse"},
      {0x06, "Stypher"},
      {0x07, "Digital Music Corp"},
      {0x08, "IOTA Systems"},
      {0x09, "New England Digitals"},
      {0x0A, "Artisyn"},
      {0x0B, "IVL Technologies"},
      {0x0C, "Southern Music Systems"},
      {0x0D, "Lake Butler Sound"},
      {0x0E, "Alesis"},
      {0x0F, "Sound Creation"},
      {0x10, "DOD Electronics"},
      {0x11, "Integrated Media Systems"},
      {0x12, "Sonus"},
      {0x13, "Temporal Acuity Products"},
      {0x14, "Morvane/Perfect Fretworks"},
      {0x15, "KAT"},
      {0x16, "Opcode"},
      {0x17, "Rane Corp"},
      {0x18, "Spatial Sound/Anadi inc."},
      {0x19, "KMX(Daskol)"},
      {0x1A, "Allen & Heath Brenell"},
      {0x1B, "Peavy Electronics"},
      {0x1C, "360 Systems"},
      {0x1D, "Wenger Corp"},
      {0x1E, "Marquis Music"},
      {0x1F, "Zeta Systems"},
      {0x20, "Axxes(Wilgaro)"},
      {0x21, "Orban"},
      {0x22, "Indian Valley Mnfg"},
      {0x23, "Triton"},
      {0x24, "KTI"},
      {0x25, "Breakaway Technologies"},
      {0x26, "CAE"},
      {0x27, "Harrison Systems Inc"},
      {0x28, "Future Lab/Solvene"},
      {0x29, "Rocktron Corp"},
      {0x2A, "PianoDisc"},
      {0x2B, "Cannon Research Group"},
      {0x2D, "Rodgers Instrument Corp"},
      {0x2E, "Blue Sky Logic"},
      {0x2F, "Encore Erectronics"},
      {0x30, "Uptown"},
      {0x31, "Voce"},
      {0x33, "S&S Research"},
      {0x34, "Broderbund Software Inc"},
      {0x35, "Allen Organ Co"},
      {0x38, "APHEX"},
      {0x39, "Gallien Krueger"},
      {0x3A, "IBM"},
      {0x3C, "Hotz Instruments Technologies"},
      {0x3D, "ETA Lighting"},
      {0x3E, "NSI Corp"},
      {0x3F, "Ad Lib Inc"},
      {0x40, "Richmond Sound Design"},
      {0x41, "Microsoft"},
      {0x42, "The Software Toolworks(Pirolt)"},
      {0x43, "RJMG/Niche"},
      {0x44, "Intone"},
      {0x47, "GT Electronics/Groove Tubes"},
      {0x4F, "Mackie"},
      {0x55, "Lone Worf"},
      {0x64, "Musonix"},
  };
  const std::map<int, std::string> three_byte_20 = {
      {0x00, "Dream"},
      {0x01, "Strand Lighting"},
      {0x02, "Amek Systems Ltd"},
      {0x04, "Dr Bohm/Musican International"},
      {0x06, "Trident Audio"},
      {0x07, "Real World Studio"},
      {0x0A, "Audiomatica"},
      {0x0F, "Bontempi/Farfisa"},
  };
  const auto name_of = [](const std::map<int, std::string>& names, int id) {
    const auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
  };

  std::string data;
  std::string lines;
  const auto add = [&](const std::string& hex, const std::string& after) {
    data += f0(hex);
    lines += f0_line(hex, after) + "\n";
  };
  // One-byte IDs, with bytes 1 to 3 zero; of the named messages only Roland
  // prints something for them.
  for (int id = 0x01; id <= 0x7F; ++id)
    add(hex_byte(static_cast<unsigned>(id)) + " 00 00 00",
        " ;" + name_of(one_byte, id) + " " + (id == 0x41 ? "dev=0 mod=0 cmd=0" : ""));
  // Three-byte IDs, up to one past the end of each section: no name, no frame.
  for (int id = 0x00; id <= 0x64; ++id)
    add("00 00 " + hex_byte(static_cast<unsigned>(id)), " ;" + name_of(three_byte_00, id) + " ");
  add("00 00 65", "");
  add("00 00 ff", "");
  for (int id = 0x00; id <= 0x0F; ++id)
    add("00 20 " + hex_byte(static_cast<unsigned>(id)), " ;" + name_of(three_byte_20, id) + " ");
  add("00 20 10", "");
  add("00 01 00", "");
  add("00 7f 00", "");

  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out, one_track_listing(data, lines));
}

// A first byte from 80 up is no manufacturer ID: no frame, no decoding, also
// when it is a byte left by an earlier event.
TEST_P(Sysex, FirstByteFrom80UpHasNoName) {
  const std::string data = f0("80") + f0("ff 10 42 12 40 00 7f 00") + f7("ff") + event(0xF0, "") + f0("f7");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out,
            one_track_listing(data, f0_line("80", "\n") + f0_line("ff 10 42 12 40 00 7f 00", "\n") +
                                        f7_line("ff", " ;system reset\n") + f0_line("", "\n") +
                                        f0_line("f7", "\n")));
}

// ---- the buffer: what short events see ---------------------------------

// The first exclusive event of a file with length 0 sees the track's length
// in bytes 0 to 3; its first byte is 0, so its second and third choose a
// three-byte name.  A track announcing more data than the file holds ends
// with the input.
TEST_P(Sysex, ZeroLengthEventReadsTheTrackLength) {
  const std::string data = event(0xF0, "");
  const struct {
    unsigned long declared;
    std::string after;
  } rows[] = {{0x00000E00, " ;Alesis "}, {0x00200F00, " ;Bontempi/Farfisa "}, {0x00201000, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.declared);
    EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data, row.declared)})).out,
              expect_listing(1, "track 0 data length=" + std::to_string(row.declared) + "\n" +
                                    f0_line("", row.after) + "\n"));
  }
  // With the track's own length, bytes 0 to 2 are zero: the empty name of 00 00 00.
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out, one_track_listing(data, f0_line("", " ; \n")));
}

// The header of the next track overwrites bytes 0 to 3 and leaves the rest of
// what the last event of the track before stored.
TEST_P(Sysex, ZeroLengthEventInTheNextTrack) {
  const std::string first = f0("41 10 42 12 40 00 7f 00");
  const std::string second = event(0xF0, "");
  const unsigned long declared = 0x41104212;  // the file ends long before
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(first), track_chunk(second, declared)})).out,
            expect_listing(2, "track 0 data length=11\n" + f0_line("41 10 42 12 40 00 7f 00", " ;Roland GS reset ") +
                                  "\n---------- track 0 end\ntrack 1 data length=" + std::to_string(declared) + "\n" +
                                  f0_line("", " ;Roland GS reset ") + "\n"));
}

// A short event is named and decoded with the bytes left behind it, here by
// an F7 event, which names nothing itself.
TEST_P(Sysex, ShortEventUsesLeftOverBytes) {
  const std::string data = f7("00 10 45 12 10 00 00") + f0("41") + f0("41 f7") + f0("41 10 16");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out,
            one_track_listing(data, f7_line("00 10 45 12 10 00 00", "\n") +
                                        f0_line("41", " ;Roland SC-55液晶表示\n") +
                                        f0_line("41 f7", " ;Roland dev=247 mod=69 cmd=18\n") +
                                        f0_line("41 10 16", " ;Roland LA master tume \n")));
}

// Data 41 F7 as the first event: model and command are the track length's
// last two bytes.
TEST_P(Sysex, RolandIdAndEoxAloneReadTheTrackLength) {
  const std::string data = f0("41 f7");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out,
            one_track_listing(data, f0_line("41 f7", " ;Roland dev=247 mod=0 cmd=5\n")));
}

// All 1500 bytes are listed and the first 1024 kept: a following event of
// length 0 sees the message at the start, not the one that stands at 1024.
TEST_P(Sysex, LongEventKeepsItsFirst1024Bytes) {
  std::string payload = bytes("43 10 4c 00 00 7e 00 f7");
  payload.resize(1024, '\x55');
  payload += bytes("41 10 42 12 40 00 7f 00 41 f7");
  payload.resize(1500, '\x66');
  const std::string data = event(0xF0, payload) + event(0xF0, "");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out,
            one_track_listing(data, line("F0_sts", payload, " ;Yamaha XG on\n") + f0_line("", " ;Yamaha XG on\n")));
}

// ---- F7 events --------------------------------------------------------

TEST_P(Sysex, EscapeTestsOnlyItsFirstByte) {
  const std::string data =
      f7("f7") + event(0xF7, "") + f7("ff") + f7("f0") + f7("7f f7") + f7("41 10 42 12 40 00 7f 00 41 f7");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(data)})).out,
            one_track_listing(data, f7_line("f7", " ;EOX\n") + f7_line("", " ;EOX\n") +
                                        f7_line("ff", " ;system reset\n") + f7_line("f0", "\n") +
                                        f7_line("7f f7", "\n") + f7_line("41 10 42 12 40 00 7f 00 41 f7", "\n")));
}

// ---- end of input and end of track ------------------------------------

// A file that ends inside the data of an event announcing a huge length: the
// -1 is listed once and kept as FF, the event is named from the buffer, and
// the listing ends with that line.
TEST_P(Sysex, InputEndingInsideTheData) {
  const Program p = GetParam();
  // 7FFF7FFF; trovink16 keeps its low 16 bits, 32767.
  const std::string huge = std::string("\x00\xf0", 2) + bytes("87 ff fd ff 7f");
  const std::string length = p == Program::trovink ? "2147450879" : "32767";
  const std::string roland = huge + bytes("41 10");
  EXPECT_EQ(list(p, smf_file({track_chunk(roland, 1000)})).out,
            expect_listing(1, "track 0 data length=1000\n        0 F0_sts l=" + length + " 41 10 " + ff(p) +
                                  " ;Roland dev=16 mod=255 cmd=232\n"));

  const std::string escape = std::string("\x00\xf7", 2) + bytes("87 ff fd ff 7f") + bytes("f7");
  EXPECT_EQ(list(p, smf_file({track_chunk(escape, 1000)})).out,
            expect_listing(1, "track 0 data length=1000\n        0 F7_sts l=" + length + " f7 " + ff(p) + " ;EOX\n"));
}

// A track that ends inside the event's data: the track-end line follows the
// bytes read so far, and the event prints nothing more.
TEST_P(Sysex, TrackEndingInsideTheData) {
  // Delta, status, length and two of the eight bytes the event announces.
  const std::string cut = f0("41 10 42 12 40 00 7f 00").substr(0, 5);
  const std::string next = f7("f7");
  EXPECT_EQ(list(GetParam(), smf_file({track_chunk(cut), track_chunk(next)})).out,
            expect_listing(2, "track 0 data length=5\n        0 F0_sts l=8 41 10---------- track 0 end\n"
                              "track 1 data length=4\n" +
                                  f7_line("f7", " ;EOX\n") + "---------- track 1 end\n"));
}

// ---- lengths of 32768 and more ------------------------------------------

// Length bytes 82 80 00: 32768, which trovink16 holds as -32768 and reads no
// data for; the data then stands where the next events are due.
TEST_P(Sysex, Length32768) {
  const Program p = GetParam();
  std::string payload = bytes("00 f7 83 ff 7f");  // for trovink16 an F7 event of length 65535, that is -1
  payload.resize(32768, '\0');
  const std::string data = std::string("\x00\xf0", 2) + bytes("82 80 00") + payload;
  // The track's length, 00 00 80 05, stands in bytes 0 to 3: no name (00 00 80).
  const std::string lines = p == Program::trovink
                                ? "        0 F0_sts l=32768" + listed(payload) + "\n---------- track 0 end\n"
                                : std::string("        0 F0_sts l=-32768\n        0 F7_sts l=-1\n");
  EXPECT_EQ(list(p, smf_file({track_chunk(data)})).out, expect_listing(1, "track 0 data length=32773\n" + lines));
}

// Length bytes 83 FF 7F: 65535, -1 in trovink16, which ends the listing there.
TEST_P(Sysex, Length65535) {
  const Program p = GetParam();
  const std::string data = std::string("\x00\xf7", 2) + bytes("83 ff 7f f7");
  const std::string line = p == Program::trovink ? "        0 F7_sts l=65535 f7 ffffffff ;EOX\n"
                                                 : "        0 F7_sts l=-1\n";
  EXPECT_EQ(list(p, smf_file({track_chunk(data, 100000)})).out, expect_listing(1, "track 0 data length=100000\n" + line));
}

// Length bytes 84 80 05: 65541, of which trovink16 keeps 5.
TEST_P(Sysex, Length65541) {
  const Program p = GetParam();
  const std::string data = std::string("\x00\xf0", 2) + bytes("84 80 05  43 10 4c 00 00  00 f7 83 ff 7f");
  const std::string lines = p == Program::trovink
                                ? "        0 F0_sts l=65541 43 10 4c  0  0  0 f7 83 ff 7f ffffffff ;Yamaha XG \n"
                                : "        0 F0_sts l=5 43 10 4c  0  0 ;Yamaha XG \n        0 F7_sts l=-1\n";
  EXPECT_EQ(list(p, smf_file({track_chunk(data, 100000)})).out, expect_listing(1, "track 0 data length=100000\n" + lines));
}

// ---- Roland -----------------------------------------------------------

TEST_P(Sysex, RolandCases) {
  expect_texts(GetParam(), {
                               {"41 10 42 12 40 00 7F 00", "GS reset "},
                               {"41 10 42 12 40 00 7F 7F", "GS exit "},
                               {"41 10 42 12 40 00 7F 01", "GS "},
                               {"41 10 42 11 40 00 7F", "GS ﾃﾞｰﾀ要求dev=16 mod=66 cmd=17"},
                               {"41 10 42 12 40 1A 15", "GS part mode "},
                               {"41 10 42 12 40 15 18", "GS "},
                               {"41 10 42 12 40 12 4B", "GS scale tuning "},
                               {"41 10 42 12 40 21 05", "GS mod "},
                               {"41 10 42 12 40 90 25", "GS caf "},
                               {"41 10 42 12 40 21 65", "GS "},
                               {"41 10 42 12 41 02 10", "GS drums setup parameter "},
                               {"41 11 42 12 40 00 7F 00", "dev=17 mod=66 cmd=18"},
                               {"41 10 45 12 10 00 00", "SC-55液晶表示"},
                               {"41 10 45 12 10 01 00", "SC-55dev=16 mod=69 cmd=18"},
                               {"41 10 16 12 7F 00 00", "LA & PCM all parameters reset "},
                               {"41 10 16 12 10 00 16", "LA master volume "},
                               {"41 10 16 12 52 00 10", "PCM master volume "},
                               {"41 10 16 12 03 00 00", "LA patch temp area "},
                               {"41 10 16 12 10 01 00", "LA "},
                               {"41 10 16 12 90 00 00", "PCM "},
                               {"41 10 16 11", "dev=16 mod=22 cmd=17"},
                               {"41 05 14 12", "D-50"},
                               {"41 10 14 11", "D-50"},
                               {"41 10 46 12", "JV-80"},
                               {"41 10 4D 12", "JV-30"},
                               {"41 10 6A 12", "dev=16 mod=106 cmd=18"},
                               // the other address groups and areas
                               {"41 10 42 12 40 05 00", "GS "},
                               {"41 10 42 12 42 00 00", "GS "},
                               {"41 10 16 12 40 01 00", "LA patch write "},
                               {"41 10 16 12 50 12 34", "PCM reverb switch"},
                               {"41 10 16 12 4F 00 00", "LA "},
                               {"41 10 45 11 10 00 00", "dev=16 mod=69 cmd=17"},
                           });
}

// Every text of the Roland tables, by the byte that chooses it.
TEST_P(Sysex, RolandTexts) {
  std::vector<Case> cases;
  const auto by_byte6 = [&](const std::string& head, const std::vector<std::string>& texts, const std::string& lead) {
    for (std::size_t v = 0; v < texts.size(); ++v)
      cases.push_back({head + " " + hex_byte(static_cast<unsigned>(v)) + " 00", lead + texts[v]});
  };
  by_byte6("41 10 42 12 40 00",
           {"master tune ", "master tune# ", "master tune# ", "master tune# ", "master volume ", "master keyshift ",
            "master pan ", ""},
           "GS ");
  cases.push_back({"41 10 42 12 40 00 7e 00", "GS "});
  cases.push_back({"41 10 42 12 40 00 ff 00", "GS "});
  std::vector<std::string> patch(0x42, "");
  patch[0x00] = "patch name ";
  for (int v = 0x01; v <= 0x10; ++v) patch[static_cast<std::size_t>(v)] = "ﾎﾞｲｽﾘｻﾞｰﾌﾞ ";
  const char* effects[] = {"reverb macro ",      "reverb char ",    "reverb pre-lpf ", "reverb level ",
                           "reverb time ",       "reverb feedback ", "reverb send level ", "reverb ? ",
                           "chorus macro ",      "chorus pre-lpf",  "chorus level",    "chorus feedback",
                           "chorus delay",       "chorus rate",     "chorus depth",    "chorus send level",
                           "chorus ? "};
  for (int v = 0x30; v <= 0x40; ++v) patch[static_cast<std::size_t>(v)] = effects[v - 0x30];
  by_byte6("41 10 42 12 40 01", patch, "GS ");
  cases.push_back({"41 10 42 12 40 01 ff", "GS "});

  std::vector<std::string> part = {
      "bank select ",       "prog change ",       "Rx channel ON/OFF", "Rx pitch bend ",   "Rx ch-press ",
      "Rx prog-ch ",        "Rx cont-ch ",        "Rx poli-press ",    "Rx note-mes ",     "Rx rpn ",
      "Rx nrpn ",           "Rx mod ",            "Rx vol ",           "Rx pan ",          "Rx exp ",
      "Rx hold ",           "Rx porta ",          "Rx sos ",           "Rx soft ",         "mono/poly  ",
      "assign mode ",       "part mode ",         "pitch shift ",      "fine pttch ",      "",
      "part level ",        "vel sence depth ",   "vel sence offset ", "part pan ",        "key range low ",
      "key range high ",    "cc1 ",               "cc2 ",              "chorus send level ", "reverb send level ",
      "",                   "",                   "",                  "",                 "",
      "",                   "",                   "",                  "",                 "",
      "",                   "",                   "",                  "vib rate",         "vib depth",
      "tvf cutoff freq",    "tvf resonance",      "attack ",           "decay ",           "release ",
      "vib decay ",         "",                   "",                  "",                 "",
      "",                   "",                   "",                  "",                 "scale tuning ",
  };
  ASSERT_EQ(part.size(), 0x41u);
  // Any part 40 10 to 40 1F.
  for (std::size_t v = 0; v < part.size(); ++v)
    cases.push_back({"41 10 42 12 40 " + hex_byte(static_cast<unsigned>(0x10 + (v & 0x0F))) + " " +
                         hex_byte(static_cast<unsigned>(v)),
                     "GS " + part[v]});
  cases.push_back({"41 10 42 12 40 1f ff", "GS scale tuning "});

  const struct {
    const char* address;
    const char* text;
  } controllers[] = {{"20 00", "mod "},  {"2f 0f", "mod "},  {"20 10", "bend "}, {"30 1f", "bend "},
                     {"22 20", "caf "},  {"7f 2f", "caf "},  {"23 30", "paf "},  {"ff 3f", "paf "},
                     {"24 40", "cc1 "},  {"25 4f", "cc1 "},  {"26 50", "cc2 "},  {"27 5f", "cc2 "},
                     {"28 60", ""},      {"29 ff", ""}};
  for (const auto& c : controllers)
    cases.push_back({"41 10 42 12 40 " + std::string(c.address), "GS " + std::string(c.text)});

  // Model 16: areas by byte 4, write requests by byte 5, the system areas by byte 6.
  const char* areas[] = {"", "", "temp area ", "patch temp area ", "timbre temp area ", "patch memory ", "", "",
                         "timbre memory ", ""};
  for (unsigned v = 0; v < std::size(areas); ++v)
    cases.push_back({"41 10 16 12 " + hex_byte(v) + " 00 00", "LA " + std::string(areas[v])});
  cases.push_back({"41 10 16 12 40 00 00", "LA timbra write "});
  cases.push_back({"41 10 16 12 40 01 00", "LA patch write "});
  cases.push_back({"41 10 16 12 40 10 00", "LA result "});
  cases.push_back({"41 10 16 12 40 02 00", "LA "});
  cases.push_back({"41 10 16 12 50 00 00", "PCM reverb switch"});
  cases.push_back({"41 10 16 12 51 00 00", "PCM "});
  std::vector<std::string> la_system = {"master tume ", "reverb mode ", "reverb time ", "reverb level "};
  la_system.resize(0x0D, "voice reserve ");
  la_system.resize(0x16, "Rx channel ON/OFF");
  la_system.push_back("master volume ");
  la_system.push_back("");
  for (std::size_t v = 0; v < la_system.size(); ++v)
    cases.push_back({"41 10 16 12 10 00 " + hex_byte(static_cast<unsigned>(v)), "LA " + la_system[v]});
  std::vector<std::string> pcm_system = {"master tume ", "reverb mode ", "reverb time ", "reverb level "};
  pcm_system.resize(0x0A, "voice reserve ");
  pcm_system.resize(0x10, "Rx channel ON/OFF");
  pcm_system.push_back("master volume ");
  pcm_system.push_back("");
  for (std::size_t v = 0; v < pcm_system.size(); ++v)
    cases.push_back({"41 10 16 12 52 " + hex_byte(static_cast<unsigned>(0x7F - v)) + " " +
                         hex_byte(static_cast<unsigned>(v)),
                     "PCM " + pcm_system[v]});
  expect_texts(GetParam(), cases);
}

// ---- Kawai, Korg, Yamaha, universal -----------------------------------

TEST_P(Sysex, OtherMakersCases) {
  expect_texts(GetParam(), {
                               {"40 00 10 00 08", "GMega "},
                               {"40 00 10 00 07", ""},
                               {"42 30 30", "03R/W "},
                               {"42 30 31", ""},
                               {"43 10 27", "TG100"},
                               {"43 00 1B", "TG100 SW Remote"},
                               {"43 10 4C 00 00 7E 00 F7", "XG on"},
                               {"43 10 4C 00 00 7F 00 F7", "XG "},
                               {"43 11 4C 00 00 7E 00 F7", ""},
                               {"7E 7F 09 01 F7", "GM on"},
                               {"7E 7F 09 02 F7", "GM off"},
                               {"7E 10 09 01 F7", "GM "},
                               {"7E 7F 09 03 F7", "GM "},
                               {"7E 7F 04 00 00 00 00 00 00 00", "MIDI time code (Cueing):special\t:timecode offset"},
                               {"7E 7F 04 01 00 00 00 00 00 00",
                                "MIDI time code (Cueing):panch in point\t:timecode offset"},
                               {"7E 7F 04 10 00 00 00 00 00 06", "MIDI time code (Cueing)"},
                               {"7E 7F 05 01", "sample dump extention:multi loop point"},
                               {"7E 7F 06 02", "general infomation:identity reply"},
                               {"7E 7F 07 7B", "file dump(eof)"},
                               {"7E 7F 7B 00", "EOF"},
                               {"7E 7F 0A 00", ""},
                               {"7F 7F 04 01 64 7F F7", "master volume 100"},
                               {"7F 10 04 01 64 7F F7", "MIDI device control"},
                               {"7F 10 04 02 40 40 F7", "master balance 64"},
                               {"7F 7F 04 01 F7", "master volume 247"},
                               {"7F 7F 01 01", "MIDI time code(full message)"},
                               {"7F 7F 05 00", ""},
                           });
}

// Every text of the universal messages, by the bytes that choose it.
TEST_P(Sysex, UniversalTexts) {
  std::vector<Case> cases = {
      {"7E 7F 01 00", "sample dump header"},
      {"7E 7F 02 00", "sample data packet"},
      {"7E 7F 03 00", "sample dump request"},
      {"7E 7F 05 02", "sample dump extention:loop point request"},
      {"7E 7F 05 03", "sample dump extention"},
      {"7E 7F 06 01", "general infomation:identity request"},
      {"7E 7F 06 03", "general infomation"},
      {"7E 7F 07 01", "file dump(header)"},
      {"7E 7F 07 02", "file dump(packet)"},
      {"7E 7F 07 03", "file dump(request)"},
      {"7E 7F 07 04", "file dump"},
      {"7E 7F 07 7A", "file dump"},
      {"7E 7F 07 7C", "file dump(wait)"},
      {"7E 7F 07 7D", "file dump(cancel)"},
      {"7E 7F 07 7E", "file dump(nak)"},
      {"7E 7F 07 7F", "file dump(ack)"},
      {"7E 7F 08 01", "MIDI tuning(dump req)"},
      {"7E 7F 08 02", "MIDI tuning(dump)"},
      {"7E 7F 08 03", "MIDI tuning"},
      {"7E 00 7C 00", "wait"},
      {"7E 00 7D 00", "cancel"},
      {"7E 00 7E 00", "NAK"},
      {"7E 00 7F 00", "ACK"},
      {"7E 7F 7A 00", ""},
      {"7F 7F 01 02", "MIDI time code(user bits)"},
      {"7F 7F 01 03", "MIDI time code"},
      {"7F 7F 02 01", "MIDI show control"},
      {"7F 7F 03 01", "notation information(bar number)"},
      {"7F 7F 03 02", "notation information(time sig)"},
      {"7F 7F 03 03", "notation information"},
      {"7F 7F 04 03", "MIDI device control"},
      {"7F 7F 06 01", "MIDI machine control(command)"},
      {"7F 7F 07 01", "MIDI machine control(response)"},
      {"7F 7F 08 02", "MIDI tuning(retune)"},
      {"7F 7F 09 01", ""},
  };
  const char* cueing[] = {":special",
                          ":panch in point",
                          ":panch out point",
                          ":delete panch in point",
                          ":delete panch out point",
                          ":event start point",
                          ":event stop point",
                          ":event start with additional info",
                          ":event stop with additional info",
                          ":delete event start point",
                          ":delete event stop point",
                          ":cue point",
                          ":cue point with additional info",
                          ":delete cue point",
                          ":event name",
                          ":event name in additional info",
                          ""};
  const char* special[] = {"\t:timecode offset", "\t:enable eventlist", "\t:disable eventlist",
                           "\t:clear eventlist", "\t:system stop",      "\t:event request", ""};
  // Cueing type by byte 3, special type by byte 9, whatever byte 3 holds.
  for (unsigned v = 0; v < std::size(cueing); ++v)
    cases.push_back(
        {"7E 7F 04 " + hex_byte(v) + " 00 00 00 00 00 06", "MIDI time code (Cueing)" + std::string(cueing[v])});
  for (unsigned v = 0; v < std::size(special); ++v)
    cases.push_back({"7E 7F 04 0B 00 00 00 00 00 " + hex_byte(v),
                     "MIDI time code (Cueing):cue point" + std::string(special[v])});
  cases.push_back({"7E 7F 04 ff 00 00 00 00 00 ff", "MIDI time code (Cueing)"});
  expect_texts(GetParam(), cases);
}

}  // namespace
}  // namespace trovink::test
