// The channel messages: notes and drum names, control change, program change,
// channel pressure and pitch bend, each compared as whole listings.
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

// Each test writes MIDI events as hex text, builds beside it the lines those events should print,
// and compares the two as one whole string, so a single wrong space fails it. The data goes
// through smf() or mtrk() into a file image, list() runs the program chosen by GetParam() on it,
// and one_track() or expect_listing() supplies the text around the expected lines. Most tests put
// their events into one track, where running status carries over from event to event, so the order
// of the cases is part of the test. The tests share constant tables and helpers but no changing
// state.
class Channel : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Channel);

// One listing line: the time column and what follows it.
std::string line(long time, std::string_view rest) {
  // The time is right-aligned in nine columns and followed by one space, so time 480 gives six
  // spaces, "480" and a space. Sixteen bytes hold times of up to 14 digits with that space and the
  // terminating null.
  char column[16];
  std::snprintf(column, sizeof column, "%9ld ", time);
  // The line feed is added here, so callers pass `rest` without one and join the results directly
  // into a listing.
  return column + std::string(rest) + "\n";
}

// A byte as the listing prints it: "%2x".
std::string hex2(int v) {
  // A value below 16 is padded with a space, not a zero: 5 gives " 5" and 0x3c gives "3c". This
  // differs from the two-digit bytes of the input data, so the two forms can't be exchanged. The
  // callers pass drum keys from 27 to 108, which take two digits each.
  char s[8];
  std::snprintf(s, sizeof s, "%2x", v);
  return s;
}

// Replaces every "{ff}" in `text` with -1 in hexadecimal as `program` prints it.
std::string with_ff(std::string text, Program program) {
  // The search resumes where the replacement was put. The loop still ends, since the hexadecimal
  // digits that replace a mark contain no brace and so can't form a new "{ff}".
  for (auto at = text.find("{ff}"); at != std::string::npos; at = text.find("{ff}", at))
    text.replace(at, 4, ff(program));
  // `text` was taken by value, so the caller's string keeps its marks and can be expanded again
  // for the other program.
  return text;
}

// ---------------------------------------------------------------------------
// Program change

// The instrument rows of the program numbers 0 to 127, every character as
// printed, trailing spaces included.
constexpr std::string_view kInstrumentRows = R"rows(
  0 "GM pf grand piano   LA acou piano 1 PCM a piano 1  "
  1 "GM pf bright piano  LA acou piano 2 PCM a piano 2  "
  2 "GM pf electricGrand LA acou piano 3 PCM a piano 3  "
  3 "GM pf honky-tonk p. LA elec piano 1 PCM a piano 4  "
  4 "GM pf e-piano 1     LA elec piano 2 PCM a piano 5  "
  5 "GM pf e-piano 2     LA elec piano 3 PCM a piano 7  "
  6 "GM pf harpsichord   LA elec piano 4 PCM a piano 9  "
  7 "GM pf clavichord    LA honkytonk p. PCM e piano 1  "
  8 "GM cr celesta       LA elec organ 1 PCM e piano 3  "
  9 "GM cr grockenspiel  LA elec organ 2 PCM e piano 5  "
 10 "GM cr musix box     LA elec organ 3 PCM a guiter 1 "
 11 "GM cr vibraphone    LA elec organ 4 PCM a guiter 3 "
 12 "GM cr marimba       LA pipe organ 1 PCM a guiter 4 "
 13 "GM cr xylophone     LA pipe organ 2 PCM e guiter 1 "
 14 "GM cr tubuler bell  LA pipe organ 3 PCM e guiter 2 "
 15 "GM cr dulcimer      LA accordion    PCM slap  3    "
 16 "GM o drawbar organ  LA harpsichord1 PCM slap  4    "
 17 "GM o electric organ LA harpsichord2 PCM slap  5    "
 18 "GM o rock organ     LA harpsichord3 PCM slap  6    "
 19 "GM o church organ   LA clavichord 1 PCM slap  9    "
 20 "GM o reed organ     LA clavichord 2 PCM slap 10    "
 21 "GM o accordion      LA clavichord 3 PCM slap 11    "
 22 "GM o harmonica      LA celesta 1    PCM slap 12    "
 23 "GM o bandneon       LA celesta 2    PCM fingered 1 "
 24 "GM g nylon guiter   LA syn. brass 1 PCM fingered 2 "
 25 "GM g steel guiter   LA syn. brass 2 PCM picked 1   "
 26 "GM g jazz guiter    LA syn. brass 3 PCM picked 2   "
 27 "GM g clean guiter   LA syn. brass 4 PCM fretless 1 "
 28 "GM g muted guiter   LA synth bass 1 PCM ac bass 1  "
 29 "GM g overdriven gt. LA synth bass 2 PCM choir 1    "
 30 "GM g distortion gt. LA synth bass 3 PCM choir 2    "
 31 "GM g gt. harmonics  LA synth bass 4 PCM choir 3    "
 32 "GM bs acoustic bass LA fantasy      PCM choir 4    "
 33 "GM bs fingered bass LA harmo pan    PCM strings 1  "
 34 "GM bs picked bass   LA chorale      PCM strings 2  "
 35 "GM bs fretless bass LA glasses      PCM strings 3  "
 36 "GM bs slap bass 1   LA soundtrack   PCM strings 4  "
 37 "GM bs slap bass 2   LA atmosphere   PCM e organ  2 "
 38 "GM bs synth bass 1  LA warm bell    PCM e organ  4 "
 39 "GM bs synth bass 2  LA funny vox    PCM e organ  6 "
 40 "GM st violin        LA echo bell    PCM e organ  8 "
 41 "GM st viola         LA ice rain     PCM e organ  9 "
 42 "GM st cello         LA oboe 2001    PCM e organ 10 "
 43 "GM st contrabass    LA echo pan     PCM e organ 11 "
 44 "GM st tremolo str.  LA doctor solo  PCM e organ 12 "
 45 "GM st pizzicato str LA school daze  PCM e organ 13 "
 46 "GM st harp          LA bell singer  PCM soft tp 1  "
 47 "GM st timpani       LA square wave  PCM soft tp 3  "
 48 "GM en str ensemble  LA str section1 PCM tp/trb 1   "
 49 "GM en slow str ens  LA str section2 PCM tp/trb 2   "
 50 "GM en synth str 1   LA str section3 PCM tp/trb 3   "
 51 "GM en synth str 2   LA pizzicate    PCM tp/trb 4   "
 52 "GM en choir aahs    LA violin 1     PCM tp/trb 5   "
 53 "GM en voice oohs    LA violin 2     PCM tp/trb 6   "
 54 "GM en synth voice   LA cello 1      PCM sax 1      "
 55 "GM en ohchestra hit LA cello 2      PCM sax 2      "
 56 "GM Br trumpet       LA contrabass   PCM sax 3      "
 57 "GM Br trombone      LA harp 1       PCM sax 5      "
 58 "GM Br tuba          LA harp 2       PCM brass 1    "
 59 "GM Br muted trumpet LA guiter 1     PCM brass 2    "
 60 "GM Br french horn   LA guiter 2     PCM brass 3    "
 61 "GM Br brass section LA elec guiter1 PCM brass 4    "
 62 "GM Br synth brass 1 LA elec guiter2 PCM brass 5    "
 63 "GM Br synth brass 2 LA sitar        PCM ohche hit  "
 64 "GM lead soprano sax LA acou bass 1  PCM harpsichord"
 65 "GM lead alto sax    LA acou bass 2  PCM coupled hps"
 66 "GM lead tenor sax   LA elec bass 1  PCM church org1"
 67 "GM lead baritoneSax LA elec bass 2  PCM church org2"
 68 "GM lead oboe        LA slap bass 1  PCM tinkle bell"
 69 "GM lead englishHorn LA slap bass 2  PCM steel drums"
 70 "GM lead bassoon     LA fretless 1   PCM celesta    "
 71 "GM lead clarinet    LA fretless 2   PCM sitar      "
 72 "GM pipe piccolo     LA flute 1      PCM santur     "
 73 "GM pipe flute       LA flute 2      PCM koto       "
 74 "GM pipe recorder    LA piccolo 1    PCM pan flute  "
 75 "GM pipe pan flute   LA piccolo 2    PCM piano 3    "
 76 "GM pipe bottle blow LA recorder     PCM clav       "
 77 "GM pipe shakuhachi  LA pan pipes    PCM violin 1   "
 78 "GM pipe whistle     LA sax 1        PCM violin 2   "
 79 "GM pipe ocarina     LA sax 2        PCM cello 1    "
 80 "GM sl square wave   LA sax 3        PCM cello 2    "
 81 "GM sl sawtooth wave LA sax 4        PCM contrabass "
 82 "GM sl syn calliope  LA clarinet 1   PCM pizzicate  "
 83 "GM sl chiffer lead  LA clarinet 2   PCM harp       "
 84 "GM sl charang       LA oboe         PCM oboe 1     "
 85 "GM sl solo vox      LA english horn PCM oboe 2     "
 86 "GM sl 5th saw wave  LA bassoon      PCM bassoon 1  "
 87 "GM sl bass & lead   LA harmonica    PCM bassoon 2  "
 88 "GM sp fantasia pad  LA trumpet 1    PCM clarinet 1 "
 89 "GM sp warm pad      LA trumpet 2    PCM clarinet 2 "
 90 "GM sp polysynth pad LA trombone 1   PCM clarinet 3 "
 91 "GM sp space voice   LA trombone 2   PCM fr horn 1  "
 92 "GM sp bowed glass   LA french horn1 PCM fr horn 2  "
 93 "GM sp metalic pad   LA french horn2 PCM fr horn 3  "
 94 "GM sp halo pad      LA tuba         PCM tuba 1     "
 95 "GM sp sweep pad     LA brass sect 1 PCM tuba 2     "
 96 "GM s-fx1 ice rain   LA brass sect 2 PCM timpani    "
 97 "GM s-fx2 soundtrack LA vibe 1       PCM jazz gt.   "
 98 "GM s-fx3 crystal    LA vibe 2       PCM hawaiian gt"
 99 "GM s-fx4 atmosphere LA syn mallet   PCM muted gt.  "
100 "GM s-fx5 brightness LA windbell     PCM chorus gt. "
101 "GM s-fx6 goblins    LA glock        PCM overdrive g"
102 "GM s-fx7 echo drops LA tube bell    PCM distortion "
103 "GM s-fx8 star theme LA xylophone    PCM feedback gt"
104 "GM ethnic siter     LA marimba      PCM g harmonics"
105 "GM ethnic banjo     LA koto         PCM fantasia   "
106 "GM ethnic shamisen  LA sho          PCM space voice"
107 "GM ethnic koto      LA shakuhachi   PCM solo vox   "
108 "GM ethnic kalimba   LA whistle 1    PCM metal pad  "
109 "GM ethnic bag pipe  LA whistle 2    PCM syn brass 1"
110 "GM ethnic fiddle    LA bottle blow  PCM synstrings1"
111 "GM ethnic shannai   LA breathpipe   PCM synstrings2"
112 "GM pr tinkle bell   LA timpani      PCM e.piano 2  "
113 "GM pr agogo         LA melodic tom  PCM detuned ep2"
114 "GM pr steel drums   LA deep snare   PCM syn vox    "
115 "GM pr woodblock     LA elec perc 1  PCM syn bass 1 "
116 "GM pr taiko drum    LA elec perc 2  PCM syn bass 2 "
117 "GM pr melodic tom   LA taiko        PCM syn bass 3 "
118 "GM pr synth drum    LA taiko rim    PCM syn bass 4 "
119 "GM pr reverseCymbal LA cymbal       PCM syn brass 2"
120 "GM sfx fret noize   LA castanets    PCM organ 3    "
121 "GM sfx breath noize LA triangle     PCM alto sax   "
122 "GM sfx sea-shore    LA orche hit    PCM tenor sax  "
123 "GM sfx bird tweet   LA telephone    PCM baritoneSax"
124 "GM sfx telephone    LA bird tweet   PCM trombone   "
125 "GM sfx helicopter   LA one note jam PCM melo tom   "
126 "GM sfx applause     LA water bells  PCM synth drum "
127 "GM sfx gun shot     LA jungle tune  PCM 808 tom    "
)rows";

// The rows above, checked to stand in order and to be 51 characters each.
std::vector<std::string> instrument_rows() {
  // A row's index in this vector is its program number, which is how the tests look rows up, for
  // instance rows[5] for program 5.
  std::vector<std::string> rows;
  std::size_t at = 0;
  // Quotes are consumed in pairs: `at` stops on the opening quote of a row, `end` on its closing
  // one, and the step past `end` makes the next search find the next row's opening quote. A quote
  // inside a row's text would put the pairs out of step.
  while ((at = kInstrumentRows.find('"', at)) != std::string_view::npos) {
    const std::size_t end = kInstrumentRows.find('"', at + 1);
    // The number is the three characters after the last line feed before the quote, so the row for
    // program 5 yields "  5", whose leading spaces std::stoi skips. The line feed right after the
    // raw string's opening delimiter gives row 0 a line start to find as well.
    const int number = std::stoi(std::string(kInstrumentRows.substr(kInstrumentRows.rfind('\n', at) + 1, 3)));
    // The size is read before the row is added, so it equals the index the row is about to get. A
    // row that is missing, doubled or out of place shows up here as a wrong number, instead of as
    // a puzzling difference in the listing.
    EXPECT_EQ(number, static_cast<int>(rows.size()));
    rows.emplace_back(kInstrumentRows.substr(at + 1, end - at - 1));
    // Trailing spaces count towards the 51, which catches an editor that strips or shifts the
    // padding inside the quotes.
    EXPECT_EQ(rows.back().size(), 51u) << "row " << number;
    at = end + 1;
  }
  // The program number test indexes rows 0 to 127, so the table has to be complete.
  EXPECT_EQ(rows.size(), 128u);
  return rows;
}

TEST_P(Channel, EveryProgramNumberPrintsItsInstrumentRow) {
  // All 128 events stand in one track, each with delta time 0 and its own status byte c0, so every
  // expected line has time 0 and the name progc.
  const auto rows = instrument_rows();
  std::string data;
  std::string lines;
  for (int program = 0; program < 128; ++program) {
    data += "00 c0 " + hex_byte(program) + "\n";
    char number[8];
    // The number is right-aligned in three columns, so program 5 gives "p=  5", and one space
    // separates it from the row. The row itself has no padding to add, as its trailing spaces are
    // in the table.
    std::snprintf(number, sizeof number, "%3d", program);
    lines += line(0, "ch=0 progc p=" + std::string(number) + " " + rows[static_cast<std::size_t>(program)]);
  }
  // The same `data` string goes into the file and into the expected listing, so the two can't
  // disagree about the track's contents.
  EXPECT_EQ(list(GetParam(), smf({data})).out, one_track(data, lines));
}

// A status byte where the program number belongs selects an entry among the
// manufacturer names: 128 + n names the one-byte ID n, and ID 0 has no name.
TEST_P(Channel, ProgramNumbersFrom128PrintTheManufacturerNames) {
  // Byte 80 is 128 + 0 and prints no name, which leaves the space after the number as the end of
  // the line. Byte c1 is 193 = 128 + 65, the ID 0x41 of Roland, and ff is 255 = 128 + 127. Each
  // would be a status byte if an event began there, so the test also shows that the byte after c0
  // is taken as data whatever its value.
  const std::string data = "00 c0 80  00 c0 c1  00 c0 ff";
  EXPECT_EQ(list(GetParam(), smf({data})).out, one_track(data, line(0, "ch=0 progc p=128 ") +
                                                                   line(0, "ch=0 progc p=193 Roland") +
                                                                   line(0, "ch=0 progc p=255 univ:realtime")));
}

// Program change and channel pressure read no byte after the first: the next
// byte is the next event's delta time, with or without running status.
TEST_P(Channel, ProgramChangeAndPressureTakeOneByte) {
  // If a second byte were read after c0 05, it would swallow the 00 that is the next delta time
  // and shift everything after it. The events 06 and 7f have no status byte, so they repeat
  // program change in channel 0 and pressure in channel 3, and their name column shows "-----".
  // The last byte, c8, is printed as 200 and doesn't start a program change.
  const std::string data =
      "00 c0 05  00 06  00 d3 00  00 7f  00 d3 c8";
  // The rows come from the checked table, so a padding mistake there is reported by the table's
  // own checks as well.
  const auto rows = instrument_rows();
  EXPECT_EQ(list(GetParam(), smf({data})).out,
            one_track(data, line(0, "ch=0 progc p=  5 " + rows[5]) + line(0, "ch=0 ----- p=  6 " + rows[6]) +
                                line(0, "ch=3 c_prs v=0") + line(0, "ch=3 ----- v=127") + line(0, "ch=3 c_prs v=200")));
}

// ---------------------------------------------------------------------------
// Pitch bend

TEST_P(Channel, PitchBendPrintsBothBytesAndTheSignedBend) {
  struct Case {
    const char* data;
    const char* line;
  };
  // The bend is l + 128 * m - 8192, so the centre is l=0, m=0x40: 64 * 128 - 8192 = 0. For 7f 3f
  // it is 127 + 63 * 128 - 8192 = -1. With ff ff the bytes are not masked to seven bits, and 255 +
  // 255 * 128 - 8192 = 24703. The case without a status byte continues the e5 before it, which is
  // why it shows channel 5; it has to stay directly behind that case.
  const Case cases[] = {
      {"e0 00 40", "ch=0 pitch l=x 0 m=x40 ;bend=0"},
      {"e0 00 00", "ch=0 pitch l=x 0 m=x 0 ;bend=-8192"},
      {"e0 7f 7f", "ch=0 pitch l=x7f m=x7f ;bend=8191"},
      {"e0 7f 3f", "ch=0 pitch l=x7f m=x3f ;bend=-1"},
      {"e5 01 40", "ch=5 pitch l=x 1 m=x40 ;bend=1"},
      {"01 3f", "ch=5 ----- l=x 1 m=x3f ;bend=-127"},
      // Bytes from 0x80 up enter the sum as they are.
      {"e0 80 80", "ch=0 pitch l=x80 m=x80 ;bend=8320"},
      {"e0 ff ff", "ch=0 pitch l=xff m=xff ;bend=24703"},
  };
  std::string data;
  std::string lines;
  // Each case becomes one event with delta time 0 in a shared track. Joining them is what gives
  // the case without a status byte something to run on from.
  for (const Case& c : cases) {
    data += "00 " + std::string(c.data) + "\n";
    lines += line(0, c.line);
  }
  EXPECT_EQ(list(GetParam(), smf({data})).out, one_track(data, lines));
}

// ---------------------------------------------------------------------------
// Control change

// Every controller number with the value 5, which no value-dependent addition
// names; then numbers beyond the table.
constexpr std::string_view kControllerLines = R"lines(
 p=  0 v=  5 bankselect(gs,xg) (GS)
 p=  1 v=  5 modulation(gm)(MSB)
 p=  2 v=  5 bress cont(MSB)
 p=  3 v=  5           (MSB)
 p=  4 v=  5 foot contr(MSB)
 p=  5 v=  5 portam tim(gs,xg)(MSB)
 p=  6 v=  5 data entry(gm)(MSB)
 p=  7 v=  5 main volum(gm)(MSB)
 p=  8 v=  5 balance   (MSB)
 p=  9 v=  5           (MSB)
 p= 10 v=  5 pan pot   (gm)(MSB)
 p= 11 v=  5 expresion (gm)(MSB)
 p= 12 v=  5 effect_c_1(MSB)
 p= 13 v=  5 effect_c_2(MSB)
 p= 14 v=  5 未定義(MSB)
 p= 15 v=  5 未定義(MSB)
 p= 16 v=  5 汎用操作_1(MSB)
 p= 17 v=  5 汎用操作_2(MSB)
 p= 18 v=  5 汎用操作_3(MSB)
 p= 19 v=  5 汎用操作_4(MSB)
 p= 20 v=  5 未定義(MSB)
 p= 21 v=  5 未定義(MSB)
 p= 22 v=  5 未定義(MSB)
 p= 23 v=  5 未定義(MSB)
 p= 24 v=  5 未定義(MSB)
 p= 25 v=  5 未定義(MSB)
 p= 26 v=  5 未定義(MSB)
 p= 27 v=  5 未定義(MSB)
 p= 28 v=  5 未定義(MSB)
 p= 29 v=  5 未定義(MSB)
 p= 30 v=  5 未定義(MSB)
 p= 31 v=  5 未定義(MSB)
 p= 32 v=  5 bankselect(gs,xg)(LSB)
 p= 33 v=  5 modulation(gm)(LSB)
 p= 34 v=  5 bress cont(LSB)
 p= 35 v=  5           (LSB)
 p= 36 v=  5 foot contr(LSB)
 p= 37 v=  5 portam tim(gs,xg)(LSB)
 p= 38 v=  5 data entry(gm)(LSB)
 p= 39 v=  5 main volum(gm)(LSB)
 p= 40 v=  5 balance   (LSB)
 p= 41 v=  5           (LSB)
 p= 42 v=  5 pan pot   (gm)(LSB)
 p= 43 v=  5 expresion (gm)(LSB)
 p= 44 v=  5 effect_c_1(LSB)
 p= 45 v=  5 effect_c_2(LSB)
 p= 46 v=  5 未定義(LSB)
 p= 47 v=  5 未定義(LSB)
 p= 48 v=  5 汎用操作_1(LSB)
 p= 49 v=  5 汎用操作_2(LSB)
 p= 50 v=  5 汎用操作_3(LSB)
 p= 51 v=  5 汎用操作_4(LSB)
 p= 52 v=  5 未定義(LSB)
 p= 53 v=  5 未定義(LSB)
 p= 54 v=  5 未定義(LSB)
 p= 55 v=  5 未定義(LSB)
 p= 56 v=  5 未定義(LSB)
 p= 57 v=  5 未定義(LSB)
 p= 58 v=  5 未定義(LSB)
 p= 59 v=  5 未定義(LSB)
 p= 60 v=  5 未定義(LSB)
 p= 61 v=  5 未定義(LSB)
 p= 62 v=  5 未定義(LSB)
 p= 63 v=  5 未定義(LSB)
 p= 64 v=  5 hold 1(danper)(gm)
 p= 65 v=  5 portament switch(gs,xg)
 p= 66 v=  5 sono tenuto(gs,xg)
 p= 67 v=  5 soft pedal(gs,xg)
 p= 68 v=  5 Legato
 p= 69 v=  5 hold 2(freeze)
 p= 70 v=  5 Sound Controller #1 (Sound Variation)
 p= 71 v=  5 rezonance(xg) harmonic content
 p= 72 v=  5 Release time(xg)
 p= 73 v=  5 Attack time(xg)
 p= 74 v=  5 cutoff frequency(xg) brightness
 p= 75 v=  5 未定義
 p= 76 v=  5 未定義
 p= 77 v=  5 未定義
 p= 78 v=  5 未定義
 p= 79 v=  5 未定義
 p= 80 v=  5 汎用操作_5
 p= 81 v=  5 汎用操作_6
 p= 82 v=  5 汎用操作_7
 p= 83 v=  5 汎用操作_8
 p= 84 v=  5 portament control(legart)(gs,xg)
 p= 85 v=  5 未定義
 p= 86 v=  5 未定義
 p= 87 v=  5 未定義
 p= 88 v=  5 未定義
 p= 89 v=  5 未定義
 p= 90 v=  5 未定義
 p= 91 v=  5 reverb(gs,xg)
 p= 92 v=  5 tremoro
 p= 93 v=  5 chorus(gs,xg)
 p= 94 v=  5 delay(gs) variation(xg) cereste
 p= 95 v=  5 phaser
 p= 96 v=  5 data++(xg)
 p= 97 v=  5 data--(xg)
 p= 98 v=  5 NRPN:LSB
 p= 99 v=  5 NRPN:MSB
 p=100 v=  5 RPN:LSB
 p=101 v=  5 RPN:MSB
 p=102 v=  5 未定義
 p=103 v=  5 未定義
 p=104 v=  5 未定義
 p=105 v=  5 未定義
 p=106 v=  5 未定義
 p=107 v=  5 未定義
 p=108 v=  5 未定義
 p=109 v=  5 未定義
 p=110 v=  5 未定義
 p=111 v=  5 未定義
 p=112 v=  5 未定義
 p=113 v=  5 未定義
 p=114 v=  5 未定義
 p=115 v=  5 未定義
 p=116 v=  5 未定義
 p=117 v=  5 未定義
 p=118 v=  5 未定義
 p=119 v=  5 未定義
 p=120 v=  5 mode message:all sound off(gm)
 p=121 v=  5 mode message:reset all controlers(gm)
 p=122 v=  5 mode message:local control on
 p=123 v=  5 mode message:all note off(gm)
 p=124 v=  5 mode message:omni mode off(gs)
 p=125 v=  5 mode message:omni mode on(gs)
 p=126 v=  5 mode message:mono mode on(gs) channel=5
 p=127 v=  5 mode message:pori mode on(gs)
 p=128 v=  5 未定義
 p=255 v=  5 未定義
)lines";

TEST_P(Channel, EveryControllerPrintsItsTextAndRangeSuffix) {
  std::string data;
  std::string lines;
  std::vector<int> numbers;
  // This list has to follow the rows of kControllerLines one for one: 0 to 127, then 128, the
  // first number past the table, and 255, the highest a byte can hold.
  for (int number = 0; number < 128; ++number) numbers.push_back(number);
  numbers.push_back(128);
  numbers.push_back(255);
  std::size_t at = 1;  // past the first line feed
  for (int number : numbers) {
    data += "00 b0 " + hex_byte(number) + " 05\n";
    // Rows are matched to numbers by position alone. The number printed in each row is then
    // checked by the listing itself, since "p= 64" in the text has to agree with the byte 40 sent
    // for it.
    const std::size_t end = kControllerLines.find('\n', at);
    // Each row begins with a space, which is the one between "contc" and "p="; removing the
    // indentation of the table would therefore change the expected text.
    lines += line(0, "ch=0 contc" + std::string(kControllerLines.substr(at, end - at)));
    at = end + 1;
  }
  // After the last number `at` stands just past the table's final line feed, which is its size. A
  // row too many leaves `at` short of it, and the assertion stops the test before a listing built
  // from a mismatched table is compared.
  ASSERT_EQ(at, kControllerLines.size());
  EXPECT_EQ(list(GetParam(), smf({data})).out, one_track(data, lines));
}

// The bank maps and parameter names that a value adds, with values next to
// them that add nothing, local control and mono mode.
TEST_P(Channel, ControllerValuesAddTheirNames) {
  struct Case {
    const char* data;
    const char* decoded;
  };
  // A name chosen by the value goes after the controller's text and before its suffix, as in "sc88
  // default(LSB)" for 20 00. The rows that add nothing mark the edges and gaps of the maps:
  // NRPN:LSB 101 lies between the named 100 and 102, and NRPN:MSB 27 between 26 and 28. The row 06
  // 12 in decimal follows 65 00 and 64 00, which select a parameter, so keep these three in this
  // order. Mono mode repeats the value in decimal: 10 hex gives channel=16.
  const Case cases[] = {
      {"b0 20 00", " p= 32 v=  0 bankselect(gs,xg) sc88 default(LSB)"},
      {"b0 20 01", " p= 32 v=  1 bankselect(gs,xg) sc88 55-map(LSB)"},
      {"b0 20 02", " p= 32 v=  2 bankselect(gs,xg) sc88 88-map(LSB)"},
      {"b0 20 03", " p= 32 v=  3 bankselect(gs,xg)(LSB)"},
      {"b0 20 40", " p= 32 v= 64 bankselect(gs,xg)(LSB)"},
      {"b0 00 00", " p=  0 v=  0 bankselect(gs,xg) mu80 normal (GS)"},
      {"b0 00 01", " p=  0 v=  1 bankselect(gs,xg) (GS)"},
      {"b0 00 40", " p=  0 v= 64 bankselect(gs,xg) mu80 sfx (GS)"},
      {"b0 00 7e", " p=  0 v=126 bankselect(gs,xg) mu80 dramm or gs:cm-64 (GS)"},
      {"b0 00 7f", " p=  0 v=127 bankselect(gs,xg) mu80 dramm or gs:mt-32 (GS)"},
      {"b0 62 08", " p= 98 v=  8 NRPN:LSB vibrate rate(gs,xg)"},
      {"b0 62 09", " p= 98 v=  9 NRPN:LSB vibrate depth(gs,xg)"},
      {"b0 62 0a", " p= 98 v= 10 NRPN:LSB vibrate delay(gs,xg)"},
      {"b0 62 20", " p= 98 v= 32 NRPN:LSB tvf cutoff frequency(gs,xg)"},
      {"b0 62 21", " p= 98 v= 33 NRPN:LSB tvf resonance(gs,xg)"},
      {"b0 62 63", " p= 98 v= 99 NRPN:LSB tvf tva attack time(gs,xg)"},
      {"b0 62 64", " p= 98 v=100 NRPN:LSB tvf tva decay time(gs,xg)"},
      {"b0 62 65", " p= 98 v=101 NRPN:LSB"},
      {"b0 62 66", " p= 98 v=102 NRPN:LSB tvf tva release time(gs,xg)"},
      {"b0 63 01", " p= 99 v=  1 NRPN:MSB gs edit"},
      {"b0 63 14", " p= 99 v= 20 NRPN:MSB drums cutoff frequency(xg)"},
      {"b0 63 15", " p= 99 v= 21 NRPN:MSB drums rezonance(xg)"},
      {"b0 63 16", " p= 99 v= 22 NRPN:MSB drums EG attack(xg)"},
      {"b0 63 17", " p= 99 v= 23 NRPN:MSB drums EG dekay(xg)"},
      {"b0 63 18", " p= 99 v= 24 NRPN:MSB drums pitch(gs,xg)"},
      {"b0 63 19", " p= 99 v= 25 NRPN:MSB drums pitch fine(xg)"},
      {"b0 63 1a", " p= 99 v= 26 NRPN:MSB drums tva(gs,xg)"},
      {"b0 63 1b", " p= 99 v= 27 NRPN:MSB"},
      {"b0 63 1c", " p= 99 v= 28 NRPN:MSB drums pan(gs,xg)"},
      {"b0 63 1d", " p= 99 v= 29 NRPN:MSB drums reverb send level(gs,xg)"},
      {"b0 63 1e", " p= 99 v= 30 NRPN:MSB drums chorus send level(xg)"},
      {"b0 63 1f", " p= 99 v= 31 NRPN:MSB drums variation send level(xg)"},
      {"b0 65 00", " p=101 v=  0 RPN:MSB gm edit"},
      {"b0 64 00", " p=100 v=  0 RPN:LSB pitch_bend_sencitivity(gm)"},
      {"b0 06 0c", " p=  6 v= 12 data entry(gm)(MSB)"},  // no parameter is remembered
      {"b0 64 01", " p=100 v=  1 RPN:LSB fine_tuning(gm)"},
      {"b0 64 02", " p=100 v=  2 RPN:LSB course_tuning(gm)"},
      {"b0 64 03", " p=100 v=  3 RPN:LSB"},
      {"b0 64 7f", " p=100 v=127 RPN:LSB RPN null"},
      {"b0 65 01", " p=101 v=  1 RPN:MSB"},
      {"b0 65 7f", " p=101 v=127 RPN:MSB RPN null"},
      // Values from 0x80 up stand outside every map.
      {"b0 00 80", " p=  0 v=128 bankselect(gs,xg) (GS)"},
      {"b0 64 ff", " p=100 v=255 RPN:LSB"},
      {"b0 7a 00", " p=122 v=  0 mode message:local control off"},
      {"b0 7a 01", " p=122 v=  1 mode message:local control on"},
      {"b0 7a 7f", " p=122 v=127 mode message:local control on"},
      {"b0 7e 04", " p=126 v=  4 mode message:mono mode on(gs) channel=4"},
      {"b0 7e 10", " p=126 v= 16 mode message:mono mode on(gs) channel=16"},
  };
  std::string data;
  std::string lines;
  // Every case here carries its own status byte, so each line shows "contc" and no case needs
  // running status from its neighbour.
  for (const Case& c : cases) {
    data += "00 " + std::string(c.data) + "\n";
    lines += line(0, "ch=0 contc" + std::string(c.decoded));
  }
  EXPECT_EQ(list(GetParam(), smf({data})).out, one_track(data, lines));
}

// ---------------------------------------------------------------------------
// Notes and drum names

TEST_P(Channel, NotesPrintKeyByteAndNoteWithItsOctave) {
  struct Case {
    const char* data;
    const char* line;
  };
  // The octave is key / 12 - 1 and the note is key % 12. Key 0x3c is 60, giving octave 4 and
  // remainder 0, a C; key 0xff is 255 = 21 * 12 + 3, giving D# and octave 20. A natural note has a
  // space where the sharp sign would be. The cases 42 7f and 32 10 have no status byte and take
  // over the 90 and the 8f before them, so reordering changes their channel. Velocity 0 still
  // prints as nt_on.
  const Case cases[] = {
      {"90 00 40", "ch=0 nt_on k=x 0 v=x40  C -1"},
      {"90 0b 40", "ch=0 nt_on k=x b v=x40  B -1"},
      {"90 0c 40", "ch=0 nt_on k=x c v=x40  C 0"},
      {"90 3b 40", "ch=0 nt_on k=x3b v=x40  B 3"},
      {"90 3c 64", "ch=0 nt_on k=x3c v=x64  C 4"},
      {"90 3d 40", "ch=0 nt_on k=x3d v=x40  C#4"},
      {"90 7f 40", "ch=0 nt_on k=x7f v=x40  G 9"},
      {"90 05 00", "ch=0 nt_on k=x 5 v=x 0  F -1"},
      {"42 7f", "ch=0 ----- k=x42 v=x7f  F#4"},
      {"8f 45 40", "ch=f n_off k=x45 v=x40  A 4"},
      {"32 10", "ch=f ----- k=x32 v=x10  D 3"},
      {"a3 46 20", "ch=3 after k=x46 v=x20  A#4"},
      // Bytes from 0x80 up are keys and velocities like any other.
      {"90 80 90", "ch=0 nt_on k=x80 v=x90  G#9"},
      {"90 ff ff", "ch=0 nt_on k=xff v=xff  D#20"},
      // A drum key in another channel than 10 gets no drum name.
      {"98 24 40", "ch=8 nt_on k=x24 v=x40  C 2"},
  };
  std::string data;
  std::string lines;
  // The cases run in one track, so a wrong byte count in one event would shift the ones after it
  // and spoil the rest of the listing.
  for (const Case& c : cases) {
    data += "00 " + std::string(c.data) + "\n";
    lines += line(0, c.line);
  }
  EXPECT_EQ(list(GetParam(), smf({data})).out, one_track(data, lines));
}

// The drum names of keys 27 to 108 with the note of each key.
struct Drum {
  int key;
  // Written as the listing shows it: the letter, then a sharp sign or a space, then the octave. It
  // is spelled out and not computed, so the test doesn't repeat the arithmetic it is checking.
  const char* note;
  // The tag in brackets belongs to the printed name. It is compared letter for letter with the
  // output, so a changed spelling changes what the test demands.
  const char* name;
};
// The keys run without a gap, and 108 - 27 + 1 gives 82 entries. All are below 0x80, so each can
// also stand as the first byte of an event under running status.
constexpr Drum kDrums[] = {
    {27, "D#1", "(GS) High Q"},
    {28, "E 1", "(GS) Slap"},
    {29, "F 1", "(GS) Scratch Push"},
    {30, "F#1", "(GS) Scratch Pull"},
    {31, "G 1", "(GS) Sticks"},
    {32, "G#1", "(GS) Square Click"},
    {33, "A 1", "(GS) Metronome Click"},
    {34, "A#1", "(GS) Metronome Bell"},
    {35, "B 1", "(GM) Acoustic Bass Drum"},
    {36, "C 2", "(GM) Bass Drum 1"},
    {37, "C#2", "(GM) Side Stick"},
    {38, "D 2", "(GM) Acoustic Snare"},
    {39, "D#2", "(GM) Hand Clap"},
    {40, "E 2", "(GM) Electric Snare"},
    {41, "F 2", "(GM) Low Floor Tom"},
    {42, "F#2", "(GM) Closed Hi-Hat"},
    {43, "G 2", "(GM) High Floor Tom"},
    {44, "G#2", "(GM) Pedal Hi-Hat"},
    {45, "A 2", "(GM) Low Tom"},
    {46, "A#2", "(GM) Open Hi-Hat"},
    {47, "B 2", "(GM) Low-Mid Tom"},
    {48, "C 3", "(GM) Hi-Mid Tom"},
    {49, "C#3", "(GM) Crash Cymbal 1"},
    {50, "D 3", "(GM) High Tom"},
    {51, "D#3", "(GM) Ride Cymbal 1"},
    {52, "E 3", "(GM) Chinese Cymbal"},
    {53, "F 3", "(GM) Ride Bell"},
    {54, "F#3", "(GM) Tambourine"},
    {55, "G 3", "(GM) Splash Cymbal"},
    {56, "G#3", "(GM) Cowbell"},
    {57, "A 3", "(GM) Crash Cymbal 2"},
    {58, "A#3", "(GM) Vibraslap"},
    {59, "B 3", "(GM) Ride Cymbal 2"},
    {60, "C 4", "(GM) Hi Bongo"},
    {61, "C#4", "(GM) Low Bongo"},
    {62, "D 4", "(GM) Mute Hi Conga"},
    {63, "D#4", "(GM) Open Hi Conga"},
    {64, "E 4", "(GM) Low Conga"},
    {65, "F 4", "(GM) High Timbale"},
    {66, "F#4", "(GM) Low Timbale"},
    {67, "G 4", "(GM) High Agogo"},
    {68, "G#4", "(GM) Low Agogo"},
    {69, "A 4", "(GM) Cabasa"},
    {70, "A#4", "(GM) Maracas"},
    {71, "B 4", "(GM) Short Whistle"},
    {72, "C 5", "(GM) Long Whistle"},
    {73, "C#5", "(GM) Short Guiro"},
    {74, "D 5", "(GM) Long Guirl"},
    {75, "D#5", "(GM) Clavas"},
    {76, "E 5", "(GM) Hi Wood Block"},
    {77, "F 5", "(GM) Low Wood Block"},
    {78, "F#5", "(GM) Mute Cuica"},
    {79, "G 5", "(GM) Open Cuica"},
    {80, "G#5", "(GM) Mute Triangle"},
    {81, "A 5", "(GM) Open Triangle (GM)"},
    {82, "A#5", "(GS) Shaker"},
    {83, "B 5", "(GS) Jingle Bell"},
    {84, "C 6", "(GS) Belltree"},
    {85, "C#6", "(GS) Castanets"},
    {86, "D 6", "(GS) Mute Surdo"},
    {87, "D#6", "(GS) Open Surdo"},
    {88, "E 6", "(LA) Car-Stop"},
    {89, "F 6", "(LA) Car-Pass"},
    {90, "F#6", "(LA) Crash"},
    {91, "G 6", "(LA) Siren"},
    {92, "G#6", "(LA) Train"},
    {93, "A 6", "(LA) Jet"},
    {94, "A#6", "(LA) Helicopter"},
    {95, "B 6", "(LA) Starship"},
    {96, "C 7", "(LA) Pistol"},
    {97, "C#7", "(LA) Machine Gun"},
    {98, "D 7", "(LA) Lasergun"},
    {99, "D#7", "(LA) Explosion"},
    {100, "E 7", "(LA) Dog"},
    {101, "F 7", "(LA) Horse"},
    {102, "F#7", "(LA) Birds"},
    {103, "G 7", "(LA) Rain"},
    {104, "G#7", "(LA) Thunder"},
    {105, "A 7", "(LA) Wind"},
    {106, "A#7", "(LA) Wave"},
    {107, "B 7", "(LA) Stream"},
    {108, "C 8", "(LA) Bubble"},
};

// A note on in channel 10 gets the drum name of its key, with its own status
// byte and under running status alike; keys 26 and 109 have none.
TEST_P(Channel, NoteOnsInChannel10NameTheirDrums) {
  std::string own;
  std::string own_lines;
  // The first event does two jobs: its 99 sets the running status for every later event of this
  // track, and its key 0x1a = 26, just below the table, has to print without a drum name.
  std::string running = "00 99 1a 40\n";
  std::string running_lines = line(0, "ch=9 nt_on k=x1a v=x40  D 1");
  // Both tracks hold the same keys and differ only in the status byte, so their expected lines
  // differ only in "nt_on" against "-----". Channel 10 appears as ch=9 because the status byte
  // counts channels from 0.
  for (const Drum& d : kDrums) {
    own += "00 99 " + hex_byte(d.key) + " 40\n";
    own_lines += line(0, "ch=9 nt_on k=x" + hex2(d.key) + " v=x40  " + d.note + " " + d.name);
    running += "00 " + hex_byte(d.key) + " 40\n";
    running_lines += line(0, "ch=9 ----- k=x" + hex2(d.key) + " v=x40  " + d.note + " " + d.name);
  }
  // Key 0x6d is 109, one past the last entry: 109 / 12 - 1 = 8 with remainder 1 gives C#8, and the
  // line ends there with no space after it.
  own += "00 99 6d 40\n";
  own_lines += line(0, "ch=9 nt_on k=x6d v=x40  C#8");
  running += "00 6d 40\n";
  running_lines += line(0, "ch=9 ----- k=x6d v=x40  C#8");
  // These checks guard the table itself. The loops above take their events and their expected
  // lines from the same entries, so an entry lost from the table would simply go untested without
  // them.
  ASSERT_EQ(std::size(kDrums), 82u);
  EXPECT_EQ(kDrums[0].key, 27);
  EXPECT_EQ(std::end(kDrums)[-1].key, 108);
  EXPECT_EQ(list(GetParam(), smf({own})).out, one_track(own, own_lines));
  EXPECT_EQ(list(GetParam(), smf({running})).out, one_track(running, running_lines));
}

// Only a note on is named, whatever its velocity; not a note off or key
// pressure in channel 10, with or without running status.
TEST_P(Channel, OnlyNoteOnsGetDrumNames) {
  // Key 0x24 is the bass drum, used here in turn with velocity 0, as a note off and as key
  // pressure. The two events 26 40 run on from 89 and from a9, so they stay unnamed although key
  // 0x26 has a drum name under note on. The last event repeats a note on to show that names return
  // after the other messages.
  const std::string data = "00 99 24 00  00 89 24 40  00 26 40  00 a9 24 40  00 26 40  00 99 24 40";
  EXPECT_EQ(list(GetParam(), smf({data})).out,
            one_track(data, line(0, "ch=9 nt_on k=x24 v=x 0  C 2 (GM) Bass Drum 1") +
                                line(0, "ch=9 n_off k=x24 v=x40  C 2") + line(0, "ch=9 ----- k=x26 v=x40  D 2") +
                                line(0, "ch=9 after k=x24 v=x40  C 2") + line(0, "ch=9 ----- k=x26 v=x40  D 2") +
                                line(0, "ch=9 nt_on k=x24 v=x40  C 2 (GM) Bass Drum 1")));
}

// ---------------------------------------------------------------------------
// The end of the input inside a channel message: the missing bytes are -1,
// printed in hexadecimal as the program's plain integer shows it, and the
// listing ends after that line.

TEST_P(Channel, EndOfInputInsideAChannelMessage) {
  struct Case {
    const char* data;
    const char* decoded;  // one line per event, at time 0
  };
  // Decimal fields show a missing byte as -1 for both programs; only the hexadecimal ones need the
  // {ff} mark. The value enters the calculations unchanged: with both bend bytes missing, -1 + 128
  // * -1 - 8192 = -8321, and with l=0x10 it is 16 - 128 - 8192 = -8304. Key -1 has no note letter,
  // and its octave -1 fits key / 12 - 1 with division towards zero. Local control reads on because
  // -1 is not 0.
  const Case cases[] = {
      {"00 90 3c", "ch=0 nt_on k=x3c v=x{ff}  C 4"},
      {"00 99", "ch=9 nt_on k=x{ff} v=x{ff}  -1"},
      // Where a status byte is due: -1 is the key under running status.
      {"00 99 24 40 00", "ch=9 nt_on k=x24 v=x40  C 2 (GM) Bass Drum 1\nch=9 ----- k=x{ff} v=x{ff}  -1"},
      {"00 a0 30", "ch=0 after k=x30 v=x{ff}  C 3"},
      {"00 b0", "ch=0 contc p= -1 v= -1 未定義"},
      {"00 b0 07", "ch=0 contc p=  7 v= -1 main volum(gm)(MSB)"},
      {"00 b0 00", "ch=0 contc p=  0 v= -1 bankselect(gs,xg) (GS)"},
      {"00 b0 65", "ch=0 contc p=101 v= -1 RPN:MSB"},
      {"00 b0 7a", "ch=0 contc p=122 v= -1 mode message:local control on"},
      {"00 b0 7e", "ch=0 contc p=126 v= -1 mode message:mono mode on(gs) channel=-1"},
      {"00 c0", "ch=0 progc p= -1 "},
      {"00 d0", "ch=0 c_prs v=-1"},
      {"00 e0", "ch=0 pitch l=x{ff} m=x{ff} ;bend=-8321"},
      {"00 e0 10", "ch=0 pitch l=x10 m=x{ff} ;bend=-8304"},
  };
  // Each case needs a file of its own, unlike in the other tests, because the listing stops where
  // the input ends and nothing could follow it in the same track.
  for (const Case& c : cases) {
    // The cases share the same assertions, so this adds the bytes of the current case to a failure
    // message.
    SCOPED_TRACE(c.data);
    // The track is declared longer than its data, so the input ends inside it.
    const std::string file = mthd(1, 1, 480) + mtrk(c.data, 100);
    // The line shows the declared length of 100, not the number of bytes present. No "track 0 end"
    // line is added after the events, since the listing stops before the track is finished.
    std::string lines = "track 0 data length=100\n";
    // Splits `decoded` at its line feeds and gives each piece its own time column. For the last
    // piece `end` is npos, so substr takes all that is left and the loop must break before
    // remove_prefix, where npos + 1 would wrap to 0 and the same piece would be taken forever.
    for (std::string_view rest = c.decoded;;) {
      const std::size_t end = rest.find('\n');
      lines += line(0, rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    const auto result = list(GetParam(), file);
    // Input that ends inside a message still counts as a normal run, so the exit code is 0.
    EXPECT_EQ(result.code, 0);
    // The marks are expanded last, over the joined lines, because the width of a hexadecimal -1
    // depends on the program under test.
    EXPECT_EQ(result.out, expect_listing(1, with_ff(lines, GetParam())));
  }
}

// ---------------------------------------------------------------------------
// The channel events of a small song, in delta and in total time.

TEST_P(Channel, ListsTheChannelEventsOfASong) {
  // The bytes 83 60 are one delta time of two bytes: 3 * 128 + 96 = 480. The event after them, 3c
  // 00, runs on from 90 as a note on with velocity 0, and the final 26 50 runs on from 99. The ten
  // events come to 37 bytes.
  const std::string data =
      "00 c0 44\n"
      "00 b0 07 64\n"
      "00 90 3c 64\n"
      "83 60 3c 00\n"
      "00 80 3c 40\n"
      "0a a0 3c 20\n"
      "00 d0 40\n"
      "00 e0 00 40\n"
      "00 99 24 64\n"
      "00 26 50\n";
  // These texts hold no time, so the same list serves both listings and shows that the time mode
  // changes only the first column.
  const char* const decoded[] = {
      "ch=0 progc p= 68 GM lead oboe        LA slap bass 1  PCM tinkle bell",
      "ch=0 contc p=  7 v=100 main volum(gm)(MSB)",
      "ch=0 nt_on k=x3c v=x64  C 4",
      "ch=0 ----- k=x3c v=x 0  C 4",
      "ch=0 n_off k=x3c v=x40  C 4",
      "ch=0 after k=x3c v=x20  C 4",
      "ch=0 c_prs v=64",
      "ch=0 pitch l=x 0 m=x40 ;bend=0",
      "ch=9 nt_on k=x24 v=x64  C 2 (GM) Bass Drum 1",
      "ch=9 ----- k=x26 v=x50  D 2 (GM) Acoustic Snare",
  };
  // Entry i is the delta time of event i, written out in decimal: 83 60 is the 480 and 0a the 10.
  const long delta[] = {0, 0, 0, 480, 0, 10, 0, 0, 0, 0};
  // Running sums of the delta times: 480 from the fourth event on, then 480 + 10 = 490 from the
  // sixth. A changed delta time has to be carried through every later entry here.
  const long total[] = {0, 0, 0, 480, 480, 490, 490, 490, 490, 490};
  // The 37 is written by hand and has to equal the byte count of `data`, so adding or removing an
  // event means changing it too.
  std::string delta_lines = "track 0 data length=37\n";
  // Copied while the string holds only the track line, which is the same in both modes; from here
  // on the two listings are built apart.
  std::string total_lines = delta_lines;
  // The length of `decoded` drives the loop, so both time arrays need an entry for each of its
  // lines.
  for (std::size_t i = 0; i < std::size(decoded); ++i) {
    delta_lines += line(delta[i], decoded[i]);
    total_lines += line(total[i], decoded[i]);
  }
  delta_lines += "---------- track 0 end\n";
  total_lines += "---------- track 0 end\n";
  // One file serves both runs, so any difference between the two listings comes from the option
  // alone.
  const std::string file = smf({data});
  EXPECT_EQ(list(GetParam(), file).out, expect_listing(1, delta_lines));
  // With /t the times are counted from the start; without an option, as in the call before, each
  // is the distance from the previous event.
  EXPECT_EQ(list(GetParam(), file, "/t").out, expect_listing(1, total_lines, 480, true));
}

}  // namespace
}  // namespace trovink::test
