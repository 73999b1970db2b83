// trovink-utf8's time columns (--bars, --clock) and its selection
// (--channel, --kind, --track, --bar), over MIDI files made here byte by
// byte, with the columns worked out by hand; each line after the columns
// must be the line that trovink-utf8 shows without the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/columns.h"
#include "song/line_selection.h"
#include "song/notes.h"
#include "song/quick.h"
#include "song/timeline.h"
#include "support.h"
#include "trovink.h"

namespace trovink::utf8::test {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes from hexadecimal text ("4d 54 68 64").
std::string hex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

std::string be(unsigned v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

// A Standard MIDI File of these tracks (each its events in hexadecimal).
std::string smf(int format, unsigned division, const std::vector<std::string>& tracks) {
  std::string file = "MThd" + be(6, 4) + be(static_cast<unsigned>(format), 2) +
                     be(static_cast<unsigned>(tracks.size()), 2) + be(division, 2);
  for (const std::string& t : tracks) {
    const std::string data = hex(t);
    file += "MTrk" + be(static_cast<unsigned>(data.size()), 4) + data;
  }
  return file;
}

std::string listing_of(const std::string& midi, bool total = false, bool sixteen = false, const char* name = "song.mid") {
  trovink::Options options;
  options.time_mode = total ? trovink::TimeMode::total : trovink::TimeMode::delta;
  options.widths = sixteen ? trovink::Widths::i16 : trovink::Widths::i32;
  trovink::MemorySource source(midi);
  trovink::StringSink out;
  trovink::list(options, name, &source, out);
  return out.text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1)
    lines.push_back(text.substr(from, lf - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// `plain`'s lines, each after its prefix and a space.
std::string with_prefixes(const std::string& plain, const std::vector<std::string>& prefixes) {
  const std::vector<std::string> lines = lines_of(plain);
  EXPECT_EQ(lines.size(), prefixes.size());
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < prefixes.size(); ++i) out += prefixes[i] + " " + lines[i] + "\n";
  return out;
}

// A format-1 file at 96 ticks a quarter: 3/4 from the start, a tempo of
// 250,000 us from tick 144 (the middle of the second beat), 6/8 from tick
// 500 (inside bar 2, so bar 3 begins there), and in track 2 a tempo of
// 1,000,000 us from tick 480, after track 1's events that it times.
const std::string kSong = smf(1, 96,
                              {
                                  "00 ff 58 04 03 02 18 08  81 10 ff 51 03 03 d0 90  82 64 ff 58 04 06 03 18 08"
                                  " 00 ff 2f 00",
                                  "00 90 3c 64  60 3c 00  60 c0 05  60 b0 07 64  00 07 50  82 2c e0 00 40  00 d0 30"
                                  " 96 40 ff 2f 00",
                                  "83 60 ff 51 03 0f 42 40  00 ff 2f 00",
                              });

// Its columns, line by line: the bars (ticks 0, 144, 500 ...) and the clock
// (500 ms a quarter up to 144, 250 ms to 480, then 1 s).
const std::string kBlank = "                     ";  // 9 + 1 + 11
const std::vector<std::string> kSongColumns = {
    kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank,
    kBlank,                     // track 0 data length=
    " 1:01:000 0:00:00.000",    //    0 3/4
    " 1:02:048 0:00:00.750",    //  144 tempo 250000
    " 3:01:000 0:00:01.833",    //  500 6/8: (144 * 500000 + 336 * 250000 + 20 * 1e6) / 96000
    " 3:01:000 0:00:01.833",    //      end of track
    kBlank, kBlank,             // track 0 end, track 1 data length=
    " 1:01:000 0:00:00.000",    //    0 note on
    " 1:02:000 0:00:00.500",    //   96 note on, velocity 0 (running status)
    " 1:03:000 0:00:00.875",    //  192 program
    " 2:01:000 0:00:01.125",    //  288 control
    " 2:01:000 0:00:01.125",    //      control (running status)
    " 3:02:040 0:00:02.750",    //  588 bend: 88 ticks into the 6/8 bar; after track 2's tempo
    " 3:02:040 0:00:02.750",    //      channel pressure
    "13:02:040 0:00:32.750",    // 3468 end of track: ten bars later, 2880 s at 1 s a quarter
    kBlank, kBlank,             // track 1 end, track 2 data length=
    " 2:03:000 0:00:01.625",    //  480 tempo 1000000
    " 2:03:000 0:00:01.625",    //      end of track
    kBlank,                     // track 2 end
};

std::vector<std::string> only(const std::vector<std::string>& columns, std::size_t from, std::size_t size) {
  std::vector<std::string> out;
  for (const std::string& c : columns) out.push_back(c.substr(from, size));
  return out;
}

TEST(Utf8Song, ColumnsOfAMidiFileAndOfItsListing) {
  const std::string plain = filter({"song.mid"}, {{"song.mid", {kSong}}}).out;
  const std::string expected = with_prefixes(plain, kSongColumns);
  Result r = filter({"--bars", "--clock", "song.mid"}, {{"song.mid", {kSong}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  // Each column alone, and both in either order.
  EXPECT_EQ(filter({"--bars", "song.mid"}, {{"song.mid", {kSong}}}).out, with_prefixes(plain, only(kSongColumns, 0, 9)));
  EXPECT_EQ(filter({"--clock", "song.mid"}, {{"song.mid", {kSong}}}).out,
            with_prefixes(plain, only(kSongColumns, 10, 11)));
  EXPECT_EQ(filter({"--clock", "--bars", "song.mid"}, {{"song.mid", {kSong}}}).out, expected);

  // The listing as a file, on standard input (held for the second read),
  // read in small pieces through small buffers: the same.
  const std::string listing = listing_of(kSong);
  for (const std::string name : {"song.txt", "-"}) {
    r = filter({"--bars", "--clock", name}, {{name, {listing, 5}}}, Options{64});
    EXPECT_EQ(r.out, expected) << name;
    EXPECT_EQ(r.code, 0);
  }
  // A MIDI file on standard input (held for the second read).
  r = filter({"--bars", "--clock", "-"}, {{"-", {kSong, 7}}}, Options{64});
  EXPECT_EQ(r.out, with_prefixes(filter({"-"}, {{"-", {kSong}}}).out, kSongColumns));
  EXPECT_EQ(r.code, 0);
  // In total time, and at trovink16's widths, only the lines differ.
  for (const bool total : {false, true}) {
    for (const bool sixteen : {false, true}) {
      std::vector<std::string> args;
      if (total) args.push_back("/t");
      if (sixteen) args.push_back("--16");
      const std::string other = listing_of(kSong, total, sixteen);
      const std::string shown = filter(args, {{"-", {other}}}).out;
      args.insert(args.begin(), {"--bars", "--clock"});
      EXPECT_EQ(filter(args, {{"-", {other}}}).out, with_prefixes(shown, kSongColumns));
      args.push_back("song.mid");
      EXPECT_EQ(filter(args, {{"song.mid", {kSong}}}).out, with_prefixes(shown, kSongColumns));
    }
  }
}

// The columns of the event lines of a run over `midi`, their leading
// spaces taken off; the rest of each line must be the plain one.
std::vector<std::string> event_columns(const std::string& midi, const std::vector<std::string>& options) {
  std::vector<std::string> args = options;
  args.push_back("x.mid");
  const Result r = filter(args, {{"x.mid", {midi}}});
  const std::vector<std::string> lines = lines_of(r.out);
  const std::vector<std::string> plain = lines_of(filter({"x.mid"}, {{"x.mid", {midi}}}).out);
  std::vector<std::string> columns;
  // The width: the filename line's run of spaces.
  const std::size_t width = lines.empty() ? 0 : lines[0].find("filename=");
  EXPECT_EQ(lines.size(), plain.size());
  for (std::size_t i = 0; i < lines.size() && i < plain.size(); ++i) {
    EXPECT_EQ(lines[i].substr(width), plain[i]);
    // An event's line begins with its time column, "%9ld ".
    const bool event = plain[i].size() > 9 && plain[i][9] == ' ' &&
                       plain[i].find_first_not_of(" 0123456789") >= 9 && plain[i][8] != ' ';
    if (!event) {
      EXPECT_EQ(lines[i].substr(0, width), std::string(width, ' ')) << plain[i];
      continue;
    }
    std::string c = lines[i].substr(0, width - 1);
    c.erase(0, c.find_first_not_of(' '));
    columns.push_back(c);
  }
  return columns;
}

TEST(Utf8Song, TimeLinesOfEachKind) {
  const std::string end = " 00 ff 2f 00";
  const struct {
    const char* what;
    std::string midi;
    std::vector<std::string> columns;  // --bars --clock of each event, "" where none
    bool bars_only = false;            // --bars alone
  } cases[] = {
      {"format 0: the one track's tempo times what follows it",
       smf(0, 96, {"00 ff 51 03 03 d0 90  60 90 3c 64" + end}),
       {"1:01:000 0:00:00.000", "1:02:000 0:00:00.250", "1:02:000 0:00:00.250"}},
      {"format 2: each track on its own",
       smf(2, 96, {"00 ff 51 03 03 d0 90  60 90 3c 64" + end, "60 90 3c 64" + end}),
       {"1:01:000 0:00:00.000", "1:02:000 0:00:00.250", "1:02:000 0:00:00.250", "1:02:000 0:00:00.500",
        "1:02:000 0:00:00.500"}},
      {"milliseconds cut down, not rounded: 1 tick is 166.67 ms, 2 are 333.33",
       smf(0, 3, {"01 90 3c 64  01 80 3c 40" + end}),
       {"1:01:001 0:00:00.166", "1:01:002 0:00:00.333", "1:01:002 0:00:00.333"}},
      {"SMPTE 25 fps, 40 ticks a frame: a tick is 1 ms; no bars",
       smf(1, 0xE728, {"8b 5c 90 3c 64" + end}), {"0:00:01.500", "0:00:01.500"}},
      {"SMPTE 29.97 fps (-29), 80 ticks a frame: 2400 ticks are 1.001 s",
       smf(1, 0xE350, {"92 60 90 3c 64" + end}), {"0:00:01.001", "0:00:01.001"}},
      {"SMPTE, 0 ticks a frame: no clock either", smf(1, 0xE700, {"60 90 3c 64" + end}), {"", ""}},
      {"a division of 0: no columns", smf(1, 0, {"60 90 3c 64" + end}), {"", ""}},
      {"tempos not taken: 0 us, and 4 bytes", smf(0, 96, {"00 ff 51 03 00 00 00  00 ff 51 04 00 00 01 00  60 90 3c 64" + end}),
       {"1:01:000 0:00:00.000", "1:01:000 0:00:00.000", "1:02:000 0:00:00.500", "1:02:000 0:00:00.500"}},
      {"signatures not taken: a beat of 1.5 ticks, a numerator of 0, 3 bytes",
       smf(0, 3, {"00 ff 58 04 03 03 18 08  00 ff 58 04 00 02 18 08  00 ff 58 03 03 02 18  04 90 3c 64" + end}),
       {"1:01:000 0:00:00.000", "1:01:000 0:00:00.000", "1:01:000 0:00:00.000", "1:02:001 0:00:00.666",
        "1:02:001 0:00:00.666"}},
      {"wide values as they are: beats of 1000 ticks and more, a 100-beat bar",
       smf(0, 480, {"00 ff 58 04 64 00 18 08  8b 5c 90 3c 64  8b c1 24 80 3c 40" + end}),
       {"1:01:000", "1:01:1500", "1:100:000", "1:100:000"}, true},
      {"a signature on a bar's line starts no extra bar; a second one at the same tick wins",
       smf(0, 96, {"83 00 ff 58 04 02 02 18 08  00 ff 58 04 03 02 18 08  82 20 90 3c 64" + end}),
       {"2:01:000", "2:01:000", "3:01:000", "3:01:000"}, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> options =
        c.bars_only ? std::vector<std::string>{"--bars"} : std::vector<std::string>{"--bars", "--clock"};
    EXPECT_EQ(event_columns(c.midi, options), c.columns) << c.what;
  }
}

// Every line of the fixtures (texts over several lines, damaged files) is
// shown as it is without the columns, after them; only event lines have
// any; and a failed write ends the run as the filter's does.
TEST(Utf8Song, EveryLineAsItIsShownWithout) {
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  for (const char* name : {"examples/example.mid", "tests/fixtures/texts.mid", "tests/fixtures/damage.mid",
                           "tests/tables/tables.mid"}) {
    const std::string midi = read_file(top / name);
    for (const auto& options : {std::vector<std::string>{"--bars", "--clock"}, std::vector<std::string>{"--clock"}})
      EXPECT_FALSE(event_columns(midi, options).empty()) << name;
  }
  const Result r = filter({"--bars", "song.mid"}, {{"song.mid", {kSong}}}, Options{kBufferSize, 100});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "trovink-utf8: write error: No space left on device\n");
}

// A tick past 2^31 - 1 is negative, as the total time column shows it:
// no columns there.
TEST(Utf8Song, ANegativeTickHasNoColumns) {
  std::string events;
  for (int i = 0; i < 8; ++i) events += "ff ff ff 7f 90 3c 64 ";  // 8 * (2^28 - 1) = 2^31 - 8
  const std::vector<std::string> c =
      event_columns(smf(0, 96, {events + "08 80 3c 40  00 ff 2f 00"}), {"--bars", "--clock"});
  ASSERT_EQ(c.size(), 10u);
  // 2147483640 ticks: 5592405 bars of 384 and 120; 11184810625 ms.
  EXPECT_EQ(c[7], "5592406:02:024 3106:53:30.625");
  EXPECT_EQ(c[8], "");
  EXPECT_EQ(c[9], "");
}

bool has(const std::string& line, const char* piece) { return line.find(piece) != std::string::npos; }

// The lines that a selection keeps: the header's, and for each track with a
// kept event its header, those events and its end; each as it is shown
// without the selection.
std::string selected(const std::string& plain, const std::string& options, bool (*keep)(const std::string&, int)) {
  std::string out = "selection=" + options + "\n", track;
  bool in_track = false, kept = false;
  int number = -1;
  for (const std::string& line : lines_of(plain)) {
    if (line.rfind("track ", 0) == 0 && has(line, " data length=")) {
      in_track = true;
      kept = false;
      ++number;
      track = line + "\n";
    } else if (line.rfind("---------- track", 0) == 0) {
      if (kept) out += line + "\n";
      in_track = false;
    } else if (!in_track) {
      out += line + "\n";
    } else if (keep(line, number)) {
      if (!kept) out += track;
      kept = true;
      out += line + "\n";
    }
  }
  return out;
}


// Running status of a note, of a control change, after an exclusive
// message (an error, of no kind and no channel) and after an F5 (its data).
const std::string kStatuses = smf(1, 96,
                                  {
                                      "00 ff 03 01 41  00 ff 51 03 07 a1 20  00 f5 01 00 02  00 ff 2f 00",
                                      "00 c3 05  00 93 3c 64  00 3c 00  00 b3 07 64  00 07 50"
                                      "  60 f0 01 f7  00 3c  00 ff 2f 00",
                                      "00 99 24 64  00 ff 2f 00",
                                  });

TEST(Utf8Song, SelectionKeepsTheMatchingEventsAndTheirTracks) {
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  const std::string example = read_file(top / "examples/example.mid");
  const struct {
    const std::string* midi;
    std::vector<std::string> options;
    bool (*keep)(const std::string& line, int track);
  } cases[] = {
      {&example, {"--kind=note", "--channel=9"}, [](const std::string& l, int) { return has(l, " ch=9 "); }},
      {&example, {"--kind=control"},
       [](const std::string& l, int) { return has(l, "contc") || (has(l, "ch=0 -----") && has(l, " p=")); }},
      {&example, {"--kind=exclusive,tempo"}, [](const std::string& l, int) { return has(l, "F0_sts") || has(l, "t=x51"); }},
      {&example, {"--kind=text", "--track=0-0"},
       [](const std::string& l, int t) { return t == 0 && (has(l, "t=x 2") || has(l, "t=x 3") || has(l, "t=x 5") || has(l, "t=x 6")); }},
      {&example, {"--track=1", "--kind=meta"}, [](const std::string& l, int t) { return t == 1 && has(l, "meta"); }},
      {&example, {"--kind=program", "--channel=5,10-15"}, [](const std::string&, int) { return false; }},
      {&kSong, {"--bar=2"},
       [](const std::string& l, int t) { return (t == 1 && (has(l, "contc") || has(l, "----- p="))) || t == 2; }},
      {&kSong, {"--bar=1,3", "--kind=bend,pressure"}, [](const std::string& l, int) { return has(l, "pitch") || has(l, "c_prs"); }},
      {&kStatuses, {"--kind=note"}, [](const std::string& l, int) { return has(l, "k=x"); }},
      {&kStatuses, {"--kind=control"}, [](const std::string& l, int) { return has(l, " p=  7"); }},
      {&kStatuses, {"--channel=3"}, [](const std::string& l, int) { return has(l, "ch=3"); }},
      {&kStatuses, {"--kind=system"}, [](const std::string& l, int) { return has(l, "partch") || has(l, "c=2"); }},
      {&kStatuses, {"--kind=exclusive,program"}, [](const std::string& l, int) { return has(l, "F0_sts") || has(l, "progc"); }},
      {&kStatuses, {"--track=1"}, [](const std::string&, int t) { return t == 1; }},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& o : c.options) shown += (shown.empty() ? "" : " ") + o;
    const std::string plain = filter({"x.mid"}, {{"x.mid", {*c.midi}}}).out;
    std::vector<std::string> args = c.options;
    args.push_back("x.mid");
    const Result r = filter(args, {{"x.mid", {*c.midi}}});
    EXPECT_EQ(r.code, 0) << shown;
    EXPECT_EQ(r.out, selected(plain, shown, c.keep)) << shown;
  }
  // With the columns, kept lines keep theirs: the lines of --bar=2 are
  // those of the whole listing with their columns.
  const Result all = filter({"--bars", "--clock", "x.mid"}, {{"x.mid", {kSong}}});
  const Result bar2 = filter({"--bars", "--clock", "--bar=2", "x.mid"}, {{"x.mid", {kSong}}});
  for (const std::string& line : lines_of(bar2.out)) {
    if (line.rfind("selection=", 0) == 0) continue;
    EXPECT_TRUE(has(all.out, (line + "\n").c_str())) << line;
  }
  EXPECT_TRUE(has(bar2.out, " 2:01:000 0:00:01.125         0 ch=0 ----- p=  7 v= 80"));
}

TEST(Utf8Song, OptionsNotTakenGiveTheUsage) {
  for (const char* bad : {"--kind=notes", "--kind=", "--kind=note,", "--channel=16", "--channel=-1", "--channel=3-1",
                          "--channel=a", "--bar=0", "--track=x", "--bars=1"}) {
    const Result r = filter({bad, "x.mid"}, {{"x.mid", {kSong}}});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err, kUsage) << bad;
  }
}

// --help names every option that the command line takes (the usage text
// for an option it does not take stays the short one).
TEST(Utf8Song, HelpNamesEveryOption) {
  const Result r = filter({"--help"}, {});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind(kUsage, 0), 0u);
  for (const char* option : {"--bars", "--clock", "--channel=LIST", "--kind=LIST", "--track=LIST", "--bar=LIST",
                             "--summary[=json]", "--no-filename", "--controls=auto|raw|pictures",
                             "--texts=auto|japanese|western|utf-8", "--16", "/t", "/d", "--help", "-h", "--version"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Ports, bank selects, key signatures, an exclusive message, track names,
// and two notes of one key open at once.
const std::string kRich = smf(1, 480,
                              {
                                  "00 ff 03 05 54 69 74 6c 65  00 ff 59 02 fe 01"
                                  "  00 f0 0a 41 10 42 12 40 00 7f 00 41 f7  83 60 ff 59 02 02 00  00 ff 2f 00",
                                  "00 ff 21 01 00  00 ff 03 04 42 61 73 73  00 b0 00 08  00 b0 20 02  00 c0 21"
                                  "  00 90 28 64  81 70 90 28 50  81 70 80 28 40  83 60 90 2b 00  00 ff 2f 00",
                                  "00 ff 21 01 01  00 c0 00  00 99 24 64  60 89 24 40  00 ff 2f 00",
                              });

TEST(Utf8Song, SummaryInWords) {
  const Result r = filter({"--summary", "rich.mid"}, {{"rich.mid", {kRich}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "file=rich.mid\n"
            "format 1, division 480, 3 tracks\n"
            "length: 960 ticks, 1 bar, 0:00:01.000\n"
            "tempo: 120 BPM at the start, 0 changes; slowest 120 BPM, fastest 120 BPM\n"
            "time signatures: none (4/4)\n"
            "key signatures: G minor at 1:01:000 (tick 0), D major at 1:02:000 (tick 480)\n"
            "channel 0 of port 0: program 33 (bank 8/2) bs fingered bass; 2 notes, E2 to E2\n"
            "channel 0 of port 1: program 0 (bank 0/0) pf grand piano; 0 notes\n"
            "channel 9 of port 1: 1 note, C2 to C2\n"
            "track 0 \"Title\": 5 events, 0 notes, channels none\n"
            "track 1 \"Bass\": 10 events, 2 notes, channels 0\n"
            "track 2: 5 events, 1 note, channels 0, 9\n"
            "exclusive: Roland GS reset\n");
}

TEST(Utf8Song, SummaryAsJsonLines) {
  // The figures worked out above for kSong: 13 bars, 32.75 s, the tempo of
  // track 2 among the file's.
  Result r = filter({"--summary=json", "song.mid", "rich.mid"}, {{"song.mid", {kSong}}, {"rich.mid", {kRich}}});
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            R"({"file":"song.mid","format":1,"division":96,"tracks":[)"
            R"({"number":0,"name":"","events":4,"notes":0,"channels":[]},)"
            R"({"number":1,"name":"","events":8,"notes":1,"channels":[0]},)"
            R"({"number":2,"name":"","events":2,"notes":0,"channels":[]}],)"
            R"("ticks":3468,"seconds":32.75,"bars":13,)"
            R"("tempos":[{"tick":0,"bpm":120},{"tick":144,"bpm":240},{"tick":480,"bpm":60}],)"
            R"("time_signatures":[{"tick":0,"numerator":3,"denominator":4,"bar":1},)"
            R"({"tick":500,"numerator":6,"denominator":8,"bar":3}],"key_signatures":[],)"
            R"("channels":[{"channel":0,"programs":[{"program":5,"bank_msb":0,"bank_lsb":0,"name":"pf e-piano 2"}],)"
            R"("notes":1,"lowest":{"key":60,"name":"C4"},"highest":{"key":60,"name":"C4"},"longest_note":96}],)"
            R"("exclusive":[],"warnings":[]})");
  // The earliest open E2 ends at 480 (0 to 480); the later one (from 240)
  // never ends and lasts to its track's last event, 960: 720 ticks.
  EXPECT_NE(lines[1].find(R"("channel":0,"port":0,"programs":[{"program":33,"bank_msb":8,"bank_lsb":2,)"
                          R"("name":"bs fingered bass"}],"notes":2,"lowest":{"key":40,"name":"E2"},)"
                          R"("highest":{"key":40,"name":"E2"},"longest_note":720})"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[1].find(R"("key_signatures":[{"tick":0,"sharps":-2,"minor":true,"key":"G minor"},)"
                          R"({"tick":480,"sharps":2,"minor":false,"key":"D major"}])"),
            std::string::npos);
  EXPECT_NE(lines[1].find(R"("exclusive":[{"name":"Roland GS reset","count":1}])"), std::string::npos);

  // A file that can't be listed to its end gets its line, with the error;
  // the run goes on, and ends with exit status 1.  So does one that can't
  // be opened.
  r = filter({"--summary=json", "cut.mid", "none.mid", "song.mid"},
             {{"cut.mid", {kSong.substr(0, 9)}}, {"song.mid", {kSong}}});
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> cut = lines_of(r.out);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0], R"({"file":"cut.mid","error":"trovink:can't read"})");
  EXPECT_EQ(cut[1], R"({"file":"none.mid","error":"No such file or directory"})");
  EXPECT_EQ(cut[2], lines[0]);
  EXPECT_EQ(filter({"--summary=xml", "song.mid"}, {{"song.mid", {kSong}}}).code, 2);
  // A file cut inside a track is listed to its end, with trovink's warning.
  r = filter({"--summary", "cut.mid"}, {{"cut.mid", {kSong.substr(0, 40)}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nwarning: cut.mid ends inside track 0 of 3 (18 of 29 data bytes read)\n"), std::string::npos)
      << r.out;
}

// A MIDI file given by name is first read from its own bytes where it is a
// plain one (song/midi_scan.h), and else through its listing: each way must
// tell what its listing tells.  Plain files of every sort of event, and
// files that are not (the last few), each under the time columns, a
// selection, in total time and at trovink16's widths, and summed up.
TEST(Utf8Song, AMidiFileFromItsBytesTellsWhatItsListingTells) {
  const std::string end = " 00 ff 2f 00";
  // A name of 1030 bytes, shown as its first 1023; an exclusive message of 300.
  std::string long_name, bytes300;
  for (int i = 0; i < 1030; ++i) long_name += " 78";
  for (int i = 0; i < 300; ++i) bytes300 += " 12";
  const struct {
    const char* what;
    std::string midi;
  } cases[] = {
      {"the song of the tests above", kSong},
      {"ports, banks, keys, names, exclusive", kRich},
      {"format 2, each track its tempo and signature",
       smf(2, 96, {"00 ff 51 03 03 d0 90  00 ff 58 04 06 03 18 08  60 90 3c 64  83 00 80 3c 40" + end,
                   "00 ff 58 04 02 01 18 08  87 40 90 3c 64  00 c0 05" + end})},
      {"an SMPTE division and a division of 0", smf(1, 0xE728, {"8b 5c 90 3c 64  00 e0 00 40" + end})},
      {"a division of 0", smf(0, 0, {"60 90 3c 64" + end})},
      {"wide columns, measured event by event", smf(0, 480, {"00 ff 58 04 c8 00 18 08  8b 5c 90 3c 64  8b c1 24 80 3c 40" + end})},
      {"data bytes from 80 up, as they are listed", smf(0, 96, {"00 90 a0 ff  10 b0 80 90  00 c0 c8  00 d0 ff  00 e0 90 a0" + end})},
      {"key pressure of keys 0 and 32 (no bank select), a channel of key pressure alone, on two ports",
       smf(0, 96, {"00 a1 00 40  00 b0 00 05  00 a0 20 40  00 c0 07  00 ff 21 01 01  00 a1 00 10  00 c1 02" + end})},
      {"a key struck again before it ends, notes left open at the track's end, a port changed between",
       smf(1, 96, {"00 90 3c 64  10 90 3c 50  10 90 3c 40  10 80 3c 00  05 90 3c 00  00 ff 21 01 01  20 80 3c 00"
                   "  00 91 40 64  00 91 40 64  00 e1 00 40" + end,
                   "00 90 3c 64  30 92 3d 64  7f 90 bc 00" + end})},
      {"exclusive messages, F7 and long ones, after and before short metas",
       smf(1, 96, {"00 f0 05 7e 7f 09 01 f7  00 f7 01 f7  00 ff 7f 02 43 10  00 f0 02 43 10  00 f0 82 2c" + bytes300 +
                       "  00 f0 00  00 f7 03 41 10 42" + end})},
      {"texts: a NUL inside, a name of 1030 bytes, Shift_JIS",
       smf(1, 96, {"00 ff 03 87 06" + long_name + "  00 ff 01 05 61 00 62 63 64  00 ff 05 02 82 a0" + end,
                   "00 ff 03 03 61 0d 62  00 ff 21 01 05  00 ff 59 02 fd 01" + end})},
      {"times of four bytes, tempos and signatures that are not taken",
       smf(0, 96, {"8f ff ff 7f 90 3c 64  00 ff 51 03 00 00 00  00 ff 58 04 00 02 18 08  00 ff 51 02 01 02" + end})},
      {"an empty track, no track announced, a header of 8 bytes",
       "MThd" + be(8, 4) + be(1, 2) + be(0, 2) + be(96, 2) + "zz" + "MTrk" + be(0, 4)},
      {"a time of five bytes (not plain)", smf(0, 96, {"81 80 80 80 00 90 3c 64" + end})},
      {"a text over two lines (not plain)", smf(0, 96, {"00 ff 05 03 61 0a 62  60 90 3c 64" + end})},
      {"a running status error and a system message (not plain)", kStatuses},
      {"bytes after the last track (not plain)", kSong + "\x90\x3c"},
      {"cut inside a track (not plain)", kSong.substr(0, 60)},
      {"in a RIFF wrapper (not plain)",
       "RIFF" + std::string("\x24\x00\x00\x00", 4) + "RMIDdata" + std::string("\x18\x00\x00\x00", 4) +
           smf(0, 96, {"60 90 3c 64" + end})},
  };
  const std::vector<std::vector<std::string>> song_options = {
      {"--bars", "--clock"}, {"--clock", "/t"}, {"--bars", "--16"}, {"--kind=note,meta", "--bars"}, {"--bar=2", "--clock"}};
  for (const auto& c : cases) {
    for (const auto& options : song_options) {
      const bool total = options[1] == "/t", sixteen = options[1] == "--16";
      std::vector<std::string> args = options;
      args.push_back("x.mid");
      const Result midi = filter(args, {{"x.mid", {c.midi}}});
      const Result listed = filter(args, {{"x.mid", {listing_of(c.midi, total, sixteen, "x.mid")}}});
      EXPECT_EQ(midi.out, listed.out) << c.what << " " << options[0];
      // trovink's warnings of a cut file come after its listing.
      if (!midi.err.empty()) {
        EXPECT_EQ(midi.out_at_err, std::vector<std::size_t>(midi.out_at_err.size(), midi.out.size())) << c.what;
      }
    }
    for (const char* summary : {"--summary", "--summary=json"}) {
      // The summary of the file's listing, and of the file on standard
      // input (held in a temporary file where it is not plain), which tell
      // the same; the listing tells no warning of a cut file.
      const Result midi = filter({summary, "x.mid"}, {{"x.mid", {c.midi}}});
      const Result listed = filter({summary, "x.mid"}, {{"x.mid", {listing_of(c.midi, false, false, "x.mid")}}});
      if (midi.out.find("warning: ") == std::string::npos && midi.out.find("\"warnings\":[\"") == std::string::npos) {
        EXPECT_EQ(midi.out, listed.out) << c.what << " " << summary;
      }
      const Result piped = filter({summary, "-"}, {{"-", {c.midi}}});
      std::string named;
      for (const std::string& line : lines_of(piped.out)) {
        std::string l = line;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"file=-", "file=x.mid"},
                                       {"{\"file\":\"-\"", "{\"file\":\"x.mid\""},
                                       {"warning: - ", "warning: x.mid "},
                                       {"\"warnings\":[\"- ", "\"warnings\":[\"x.mid "}}) {
          const std::size_t at = l.find(from);
          if (at != std::string::npos) l = l.substr(0, at) + to + l.substr(at + from.size());
        }
        named += l + "\n";
      }
      EXPECT_EQ(midi.out, named) << c.what << " " << summary;
      EXPECT_EQ(midi.code, piped.code) << c.what;
    }
  }
}

// The columns moved on from one event to the next are those that its tick
// alone gives (song.h, Song::columns): ticks at random, a few at once, on
// and across tempos and signatures, back and forth, in both time lines of a
// format-2 song.
TEST(SongColumns, MovedOnAsFromTheTickAlone) {
  const std::string end = " 00 ff 2f 00";
  const std::string midi =
      smf(2, 96,
          {"00 ff 58 04 03 02 18 08  81 10 ff 51 03 03 d0 90  82 64 ff 58 04 06 03 18 08  00 ff 51 03 0f 42 40"
           "  a0 00 ff 58 04 05 01 18 08" + end,
           "00 ff 51 03 07 a1 20  87 40 ff 58 04 07 03 18 08" + end});
  const std::string listing = listing_of(midi);
  song::SelectionFindings found;
  const song::Selection none;
  {
    song::SelectionFirst first(none, found, false, song::QuickReader::Words::shift_jis);
    for (const std::string& line : lines_of(listing)) {
      const std::string l = !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
      first.line(reinterpret_cast<const unsigned char*>(l.data()), l.size());
    }
  }
  ASSERT_TRUE(found.song.take_widths());
  const auto expected = [&](std::size_t track, std::int64_t tick, bool bars, bool clock) {
    song::ColumnTexts t;
    found.song.columns(track, tick, t);
    std::string out;
    const auto column = [&](std::size_t width, const char* text, std::size_t size) {
      out += std::string(width - std::min(width, size), ' ') + std::string(text, size) + " ";
    };
    if (bars) column(found.song.bars_width(), t.bars, t.bars_size);
    if (clock) column(found.song.clock_width(), t.clock, t.clock_size);
    return out;
  };
  std::uint32_t seed = 7;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (const auto& [bars, clock] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
    song::EventColumns columns(found.song, bars, clock);
    std::int64_t tick = 0;
    std::size_t track = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t step = next(100);
      if (step < 30) {
      } else if (step < 90) {
        tick += next(200);
      } else if (step < 96) {
        tick += next(5000);
      } else if (step < 98) {
        tick = next(3000);
      } else {
        track = 1 - track;
      }
      char o[song::EventColumns::kRoom];
      const std::size_t n = columns.write(o, track, tick);
      ASSERT_EQ(std::string(o, n), expected(track, tick, bars, clock)) << "track " << track << " tick " << tick;
    }
  }
}

// A channel event's line read by its time column alone is read as read()
// reads it: lines of every start, at random.
TEST(SongQuickReader, ChannelLinesAsReadReadsThem) {
  song::QuickReader fast(song::QuickReader::Words::utf8), plain(song::QuickReader::Words::utf8);
  song::EventLine e, f;
  for (const std::string line : {"filename=x", "format  =1", "----------", "track 0 data length=5"}) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    fast.read(p, line.size(), e);
    plain.read(p, line.size(), e);
  }
  std::uint32_t seed = 1;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const std::string symbols = " 0123456789-x/";
  const char* const words[] = {"nt_on k=x3c v=x64  C4", "----- k=x3c v=x 0", "contc p=  7 v=100", "progc p=  1",
                               "pitch", "c_prs v=1", "after", "n_off k=x 0", "xx"};
  int read_fast = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    if (next(2) == 0) {
      const std::string time = std::to_string(next(5) == 0 ? next(100000000) : next(1000));
      line = std::string(9 - std::min<std::size_t>(9, time.size()), ' ') + time;
    } else {
      for (int k = 0; k < 9 + static_cast<int>(next(3)) - 1; ++k) line += symbols[next(next(3) == 0 ? 14 : 11)];
    }
    line += next(20) == 0 ? " cx=" : " ch=";
    line += "0123456789abcdefg"[next(17)];
    line += " ";
    line += words[next(9)];
    if (next(10) == 0) line.resize(next(static_cast<std::uint32_t>(line.size())));
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const bool taken = fast.channel_line(p, line.size());
    if (!taken) fast.read(p, line.size(), f);
    plain.read(p, line.size(), e);
    ASSERT_EQ(taken || f.role == song::Role::event, e.role == song::Role::event) << line;
    ASSERT_EQ(taken ? fast.tick() : f.tick, e.tick) << line;
    if (!taken) {
      ASSERT_EQ(f.kind, e.kind) << line;
    }
    read_fast += taken;
    // The state it leaves: the kind and channel of a running status line after it.
    const std::string probe = "        0 ch=5 ----- k=x3c v=x64";
    const auto* q = reinterpret_cast<const unsigned char*>(probe.data());
    fast.read(q, probe.size(), f);
    plain.read(q, probe.size(), e);
    ASSERT_EQ(f.kind, e.kind) << line;
    ASSERT_EQ(f.tick, e.tick) << line;
  }
  EXPECT_GT(read_fast, 50000);
}

// Notes pair as players pair them, track by track.
TEST(SongNotes, EarliestOpenNoteOfItsKeyAndChannelEnds) {
  song::NotePairs pairs;
  song::Note ended;
  pairs.begin_track();
  EXPECT_FALSE(pairs.note(0, 0, 60, 100, true, ended, 7));
  EXPECT_FALSE(pairs.note(10, 0, 60, 90, true, ended, 8));
  EXPECT_FALSE(pairs.note(15, 1, 60, 0, false, ended));  // another channel: nothing open
  ASSERT_TRUE(pairs.note(20, 0, 60, 0, true, ended));    // a note-on of velocity 0 ends one
  EXPECT_EQ(ended.start, 0);
  EXPECT_EQ(ended.end, 20);
  EXPECT_EQ(ended.velocity, 100);
  EXPECT_EQ(ended.tag, 7u) << "a note keeps its note-on's tag";
  pairs.event(50);
  const std::vector<song::Note> left = pairs.end_track();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].start, 10);
  EXPECT_EQ(left[0].length(), 40);
  EXPECT_EQ(left[0].tag, 8u);
  pairs.begin_track();
  EXPECT_FALSE(pairs.note(0, 0, 60, 64, false, ended));  // the last track's notes are gone
  EXPECT_TRUE(pairs.end_track().empty());
}

// tick_at() is clock()'s inverse: the first tick of each millisecond,
// across tempo changes (one at a tick that is no whole millisecond, one
// replaced where it stands) and with SMPTE divisions.
TEST(SongTimeline, TheFirstTickOfAClockTime) {
  song::Timeline tempos(96);
  tempos.add_tempo(0, 250000);
  tempos.add_tempo(0, 600000);  // the one in force at 0
  tempos.add_tempo(77, 123457);
  tempos.add_tempo(200, 2000000);
  for (const auto& [what, time] : {std::pair{"tempo changes", tempos}, {"the default tempo", song::Timeline(480)},
                                   {"SMPTE 25 fps, 40 ticks a frame", song::Timeline(0xE728)},
                                   {"SMPTE 29.97 fps, 80 ticks a frame", song::Timeline(0xE350)}}) {
    for (std::int64_t ms = 0; ms < 6000; ms += 7) {
      std::int64_t tick = -1, at = 0, before = 0;
      ASSERT_TRUE(time.tick_at(ms, tick)) << what;
      ASSERT_TRUE(time.clock(tick, at));
      EXPECT_GE(at, ms) << what << ", " << ms << " ms";
      if (tick > 0 && time.clock(tick - 1, before)) {
        EXPECT_LT(before, ms) << what << ", " << ms << " ms: tick " << tick;
      }
    }
  }
  std::int64_t tick = 0;
  EXPECT_FALSE(song::Timeline(0).tick_at(10, tick)) << "a division of 0 has no clock";
  EXPECT_FALSE(song::Timeline(0xE700).tick_at(10, tick)) << "nor SMPTE with 0 ticks a frame";
}

}  // namespace
}  // namespace trovink::utf8::test
