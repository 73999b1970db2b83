// The frame of the listing: command line, header, tracks, time column,
// running status and the system messages that the track loop prints itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace trovink::test {
namespace {

// The fixture holds no state: GetParam() names the program under test. The parsing tests use plain
// TEST instead, as they call parse_command_line and the print functions directly and need no
// program to list with.
class CommandLine : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(CommandLine);

// The text is held as raw output bytes with CR LF written out, because it is compared directly
// with what a StringSink collected, without passing through sjis(). The help text is expected to
// begin with this same string, so a change here moves both tests.
const std::string kUsage =
    "usage:trovink [/t or /d] infile.mid\r\n"
    "      /t : total time          \r\n"
    "      /d : delta time (default)\r\n";

// The programs' command line: argv to the options and the file name, or
// the usage text.
TEST(CommandLineParse, OneOrTwoArgumentsWithASwitchKnownByItsFirstTwoCharacters) {
  // One command line and what it must parse to. Where `usage` is true no command comes back, so
  // the time mode and the name of that row are only fillers and are never compared.
  struct Case {
    std::vector<const char*> args;  // after the program's name
    bool usage;
    TimeMode time_mode;
    std::string name;
  };
  // With one argument no switch is looked for, so "/t" and even an empty string are file names.
  // With two, the first must begin with /t or /d in lower case: "/tempo" counts as /t, while "/T",
  // "-t" and a lone "/" give the usage text. The order matters too, as "song.mid /t" is refused.
  const std::vector<Case> cases = {
      {{"song.mid"}, false, TimeMode::delta, "song.mid"},
      {{"/d", "song.mid"}, false, TimeMode::delta, "song.mid"},
      {{"/t", "song.mid"}, false, TimeMode::total, "song.mid"},
      {{"/total", "song.mid"}, false, TimeMode::total, "song.mid"},
      {{"/tempo", "a b.mid"}, false, TimeMode::total, "a b.mid"},
      {{"/dx", "song.mid"}, false, TimeMode::delta, "song.mid"},
      {{"/t"}, false, TimeMode::delta, "/t"},  // a lone /t is the file name
      {{""}, false, TimeMode::delta, ""},
      {{}, true, {}, ""},
      {{"/t", "song.mid", "x"}, true, {}, ""},
      {{"/T", "song.mid"}, true, {}, ""},
      {{"-t", "song.mid"}, true, {}, ""},
      {{"/x", "song.mid"}, true, {}, ""},
      {{"song.mid", "/t"}, true, {}, ""},
      {{"/", "song.mid"}, true, {}, ""},
      {{"", "song.mid"}, true, {}, ""},
  };
  for (const Case& c : cases) {
    // Builds argv as main receives it, with a null pointer at the end that argc does not count.
    // For {"/t", "song.mid"} the vector has four entries and argc is 3.
    std::vector<const char*> argv{"trovink"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    const auto command = parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    const std::string shown = testing::PrintToString(c.args);
    // This has to be an ASSERT: the checks below read through `command`, which is empty when
    // parsing asked for the usage text. The rows where both sides agree on usage leave through the
    // `continue`.
    ASSERT_EQ(!command, c.usage) << shown;
    if (!command) continue;
    EXPECT_EQ(command->options.time_mode, c.time_mode) << shown;
    // No switch on the command line changes the widths, so a parsed command must hold i32 in each
    // row that yields one.
    EXPECT_EQ(command->options.widths, Widths::i32) << shown;
    EXPECT_EQ(command->name, c.name) << shown;
  }
}

// --help, -h and --version alone, where no file of that name exists (and
// /? where the program takes it); every other command line as before.
TEST(CommandLineParse, HelpAndVersionAloneWhereNoFileHasTheName) {
  struct Case {
    std::vector<const char*> args;
    bool file_exists;
    bool slash_question;
    Request request;
  };
  // Rows come in pairs that differ in one condition: "--help" asks for help when no such file
  // exists and is listed when one does, and "/?" is help only with its flag set. The switch must
  // be the sole argument and match exactly, so "/d --help" lists a file named --help, and "--Help"
  // and "-help" are plain names.
  const std::vector<Case> cases = {
      {{"--help"}, false, false, Request::help},
      {{"-h"}, false, false, Request::help},
      {{"--version"}, false, false, Request::version},
      {{"/?"}, false, true, Request::help},
      {{"/?"}, false, false, Request::list},
      {{"--help"}, true, false, Request::list},  // a file named --help lists
      {{"--version"}, true, false, Request::list},
      {{"/d", "--help"}, false, false, Request::list},
      {{"/t", "--version"}, false, false, Request::list},
      {{"--Help"}, false, false, Request::list},
      {{"-help"}, false, false, Request::list},
      {{"song.mid"}, false, false, Request::list},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"trovink"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    std::vector<std::string> asked;
    // The check touches no disk: it notes each name it is asked about and returns the row's fixed
    // answer. The lambda holds `asked` and `c` by reference, so it must not outlive this turn of
    // the loop.
    const FileExists exists = [&](std::string_view name) {
      asked.emplace_back(name);
      return c.file_exists;
    };
    const auto command = parse_command_line(static_cast<int>(argv.size()) - 1, argv.data(), exists, c.slash_question);
    const std::string shown = testing::PrintToString(c.args);
    ASSERT_TRUE(command) << shown;
    EXPECT_EQ(command->request, c.request) << shown;
    // The name is filled in even when the request is help or the version, and it is the last
    // argument in each row.
    EXPECT_EQ(command->name, c.args.back()) << shown;
    // A row with an existing file can only pass if the parser asked, so here the lookup is pinned
    // down: one question, with the argument unchanged. The other rows leave open whether the check
    // was called, since "song.mid" gives no reason to ask.
    if (c.file_exists) {
      EXPECT_EQ(asked, std::vector<std::string>{c.args.back()}) << shown;
    }
  }
  // Without the check every argument is a name, as it always was.
  const char* help[] = {"trovink", "--help", nullptr};
  // The call with two arguments passes no file check, and then "--help" stays a file name.
  EXPECT_EQ(parse_command_line(2, help)->request, Request::list);
}

// Help and version that were asked for end with exit code 0, unlike the usage text after a wrong
// command line, which ends with 1. The version line begins with the program name handed in, so one
// function serves both programs.
TEST(CommandLineParse, TheHelpTextAndTheVersion) {
  StringSink help;
  EXPECT_EQ(print_help(help).exit_code, 0);
  EXPECT_EQ(help.text, kUsage + "      --help, --version alone: this text, the version (a file of that name is listed)\r\n");
  StringSink version;
  EXPECT_EQ(print_version(version, "trovink16").exit_code, 0);
  EXPECT_EQ(version.text, "trovink16 " TROVINK_VERSION "\r\n");
}

// The usage text comes with exit code 1, yet its outcome must give no warning: no file was read,
// so there is nothing to say about where one ended.
TEST(CommandLineParse, TheUsageText) {
  StringSink out;
  const Outcome outcome = print_usage(out);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(out.text, kUsage);
  EXPECT_EQ(warnings(outcome, "trovink", ""), "");
}

TEST_P(CommandLine, TheTimeModes) {
  // The file has a single event at delta 0x10, which is 16. With one event the delta and the total
  // are equal, so the two listings share their track lines and differ only in the mode line of the
  // header, chosen by the last argument of expect_listing.
  const std::string file = smf({"10 f6"});
  const std::string lines = "track 0 data length=2\n       16 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n";
  EXPECT_EQ(list(GetParam(), file).out, expect_listing(1, lines));
  EXPECT_EQ(list(GetParam(), file, "/t").out, expect_listing(1, lines, 480, true));
}

TEST_P(CommandLine, AFileThatCannotBeOpened) {
  // The name is shown as given, a line feed in it as CR LF.
  for (const std::string name : {"/t", "missing.mid", "a\nb"}) {
    // A null source stands for a file that could not be opened. The name goes straight to the
    // listing without the command line parser, which is how "/t" can be a name here. The failure
    // is told in the listing itself, so standard error stays empty.
    const auto result = list_source(GetParam(), nullptr, name);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, sjis("filename=" + name + "\ntrovink:can't open\n"));
    EXPECT_EQ(result.outcome.message, "trovink:can't open");
    EXPECT_EQ(result.err, "");
  }
}

TEST_P(CommandLine, AFileThatCannotBeClosed) {
  // After a whole listing the failed close is the run's last line; after a
  // fatal error it goes unreported.
  const std::string whole = smf({"00 f6"});
  // The first file lists to its end, so its output must be the normal listing plus one line, and
  // the failed close alone turns the exit code from 0 to 1.
  const auto listed = list_failing_close(GetParam(), whole);
  EXPECT_EQ(listed.code, 1);
  EXPECT_EQ(listed.out, list(GetParam(), whole).out + "trovink:can't close\r\n");
  EXPECT_EQ(listed.outcome.message, "trovink:can't close");
  EXPECT_EQ(listed.err, "");
  // Four bytes are enough to be taken for a MIDI file but leave no header length to read. The run
  // has already failed when the close fails as well, and just the first message appears.
  const auto failed = list_failing_close(GetParam(), "MThd");
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "filename=song.mid\r\nstandard MIDI file\r\ntrovink:can't read\r\n");
}

// The file itself is good, so the exit code 1 comes from the output alone. The message cannot go
// into a listing that takes no bytes, hence it is expected on standard error, while the outcome
// carries the failure in `write_failed`.
TEST_P(CommandLine, AFailedWriteIsReportedOnStandardError) {
  const std::string file = smf({"00 f6"});
  MemorySource source(file);
  const auto result = list_source(GetParam(), &source, "song.mid", TimeMode::delta, /*output_fails=*/true);
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(result.outcome.write_failed);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "trovink:can't write\r\n");
}

// These tests cover what is printed ahead of the first track: the optional RIFF wrapper and the
// fields of the MThd chunk.
class Header : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Header);

TEST_P(Header, PlainAndWrapped) {
  // Two tracks of two data bytes each make a file of 14 + 10 + 10 = 34 bytes.
  const std::string plain = smf({"00 f6", "00 f8"});
  const std::string tracks =
      "track 0 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n"
      "track 1 data length=2\n        0 ﾀｲﾐﾝｸﾞｸﾛｯｸ\n---------- track 1 end\n";
  EXPECT_EQ(list(GetParam(), plain).out, expect_listing(2, tracks));

  // Wrapper sizes are stored low byte first, so 8e 00 00 00 prints as 142 and 82 00 00 00 as 130.
  // The wrapped file is really 34 bytes long, and the listing still ends with exit code 0: the
  // sizes are shown, not used to bound the reading.
  const std::string wrapped = "RIFF" + bytes("8e 00 00 00") + "RMIDdata" + bytes("82 00 00 00") + plain;
  const auto result = list(GetParam(), wrapped);
  EXPECT_EQ(result.code, 0);
  // expect_listing begins with the file name line, but here that line stands before the wrapper's
  // lines. It is cut from the front of the helper's text so that it appears once.
  EXPECT_EQ(result.out, sjis("filename=song.mid\n"
                             "RIFF format\n"
                             "chunk size=142: 8e  0  0  0\n"
                             "form  type=RMID\n"
                             "chunk ID=data\n"
                             "chunk size=130: 82  0  0  0\n") +
                            expect_listing(2, tracks).substr(std::string("filename=song.mid\r\n").size()));
}

TEST_P(Header, WrapperFieldsAreNotChecked) {
  // Sizes print signed; identifiers print as raw bytes, a line feed among them too.
  const std::string file = "RIFF" + bytes("00 00 00 80") + "RM\nD" + "da" + bytes("01 00 ff ff ff ff") +
                           smf({"00 f6"});
  const auto result = list(GetParam(), file);
  EXPECT_EQ(result.code, 0);
  // The expected text is put together from std::string pieces because the chunk ID ends in a NUL
  // byte, at which a plain literal would stop when turned into a string. The four ID bytes are
  // "da", 01 and 00, and all of them must reach the output.
  const std::string expected = std::string("filename=song.mid\r\nRIFF format\r\n"
                                                   "chunk size=-2147483648:  0  0  0 80\r\n"
                                                   "form  type=RM\r\nD\r\n"
                                                   "chunk ID=da\x01") +
                                           std::string(1, '\0') +
                                           "\r\nchunk size=-1: ff ff ff ff\r\nstandard MIDI file\r\n";
  // Only the beginning is compared, as far as the line that opens the inner MIDI file. What
  // follows is an ordinary header and track.
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
}

TEST_P(Header, FieldsTakeTheirLowBytes) {
  // Length 00 00 01 06 is 6; format 01 00 is 0; track count 01 02 is 2
  // (whose second track is then missing); division 00 60 is 96.
  const std::string file = "MThd" + bytes("00 00 01 06 01 00 01 02 00 60") + mtrk("00 f6");
  const auto result = list(GetParam(), file);
  EXPECT_EQ(result.code, 1);
  // The first track is listed whole before the missing second one is noticed, so the error message
  // comes after its end line and not in place of the listing.
  EXPECT_EQ(result.out, sjis("filename=song.mid\nstandard MIDI file\nheader length=6\nformat  =0\ntrack   =2\n"
                             "division=96\nmode    =delta time\n\n----------\n"
                             "track 0 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n"
                             "trovink:can't read\n"));
}

// The six known fields come first, and bytes 7 and 8 of the header, 01 and ab, are then listed in
// hex, two columns each, as " 1ab". That text lands on the line before the dashes, which is empty
// for a header of length 6. The track chunk must start after byte 8, not after byte 6.
TEST_P(Header, LongerHeadersListTheirFurtherBytes) {
  const std::string file = "MThd" + bytes("00 00 00 08 00 01 00 01 01 e0 01 ab") + mtrk("00 f6");
  EXPECT_EQ(list(GetParam(), file).out,
            sjis("filename=song.mid\nstandard MIDI file\nheader length=8\nformat  =1\ntrack   =1\n"
                 "division=480\nmode    =delta time\n 1ab\n----------\n"
                 "track 0 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n"));
}

TEST_P(Header, ShortHeadersReadStaleBytes) {
  // Length 3: bytes 0 to 2 are the header, byte 3 is still the length field's
  // 3, bytes 4 and 5 are zero in a plain file.
  const std::string plain = "MThd" + bytes("00 00 00 03 00 01 00") + mtrk("00 f6") + mtrk("00 f6") + mtrk("00 f6");
  const std::string track_lines =
      "track 0 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\n"
      "track 1 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 1 end\n"
      "track 2 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 2 end\n";
  EXPECT_EQ(list(GetParam(), plain).out,
            sjis("filename=song.mid\nstandard MIDI file\nheader length=3\nheader errerformat  =1\n"
                 "track   =3\ndivision=0\nmode    =delta time\n\n----------\n" +
                 track_lines));
  // In a wrapped file bytes 4 and 5 hold the first two bytes of the inner
  // chunk's size: 0x01e0 is 480.
  const std::string wrapped = "RIFF" + bytes("00 00 00 00") + "RMIDdata" + bytes("e0 01 00 00") + plain;
  const auto result = list(GetParam(), wrapped);
  // The two stale bytes are read as a division with the high byte first, so e0 01 becomes 0xe001.
  // That is 57345 in trovink, while trovink16 takes it as a signed 16-bit number: 57345 - 65536 =
  // -8191.
  const std::string division = GetParam() == Program::trovink ? "57345" : "-8191";
  EXPECT_NE(result.out.find("header errerformat  =1\r\ntrack   =3\r\ndivision=" + division + "\r\n"), std::string::npos)
      << result.out;
}

// The two programs part at the top bit of the division. Below it, 01 e0 is 480 in both. From 80 00
// on, trovink16 prints a negative number, as with ff ff, which is -1 there and 65535 in trovink.
TEST_P(Header, DivisionOfSmpteFrames) {
  const bool narrow = GetParam() == Program::trovink16;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"01 e0", "480"}, {"80 00", narrow ? "-32768" : "32768"}, {"ff ff", narrow ? "-1" : "65535"}};
  for (const auto& [division, printed] : cases) {
    // The header announces no tracks and none follow, which keeps the file to the one field under
    // test. Only the division line is searched for, so the exit code and the rest of the output
    // stay open.
    const std::string file = "MThd" + bytes("00 00 00 06 00 00 00 00 " + division);
    const auto result = list(GetParam(), file);
    EXPECT_NE(result.out.find("\r\ndivision=" + printed + "\r\n"), std::string::npos) << division;
  }
}

// The rows stop the input at one field after another, so each expected text shows how much is
// printed before the failure. Two messages must be kept apart: an identifier of fewer than four
// bytes can't be read, while four wrong bytes are not a MIDI file. Inside a wrapper the same holds
// for the inner identifier, where MTrk in place of MThd is refused.
TEST_P(Header, Failures) {
  const std::string riff = "RIFF" + bytes("8e 00 00 00");
  const std::string riff_lines = "RIFF format\nchunk size=142: 8e  0  0  0\nform  type=RMID\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "trovink:can't read\n"},
      {"MTh", "trovink:can't read\n"},
      {"RIFF" + bytes("8e 00 00"), "RIFF format\ntrovink:can't read\n"},
      {riff + "RMIDdat", riff_lines + "trovink:can't read\n"},
      {riff + "RMIDdata" + bytes("82 00 00 00") + "MTh",
       riff_lines + "chunk ID=data\nchunk size=130: 82  0  0  0\ntrovink:can't read\n"},
      {"RIFX" + bytes("8e 00 00 00"), "trovink:this file is not midi file\n"},
      {riff + "RMIDdata" + bytes("82 00 00 00") + "MTrk",
       riff_lines + "chunk ID=data\nchunk size=130: 82  0  0  0\ntrovink:this file is not midi file\n"},
      {"MThd" + bytes("00 00"), "standard MIDI file\ntrovink:can't read\n"},
      {"MThd" + bytes("00 00 00 00"), "standard MIDI file\nheader length=0\nheader errertrovink:can't read\n"},
      {"MThd" + bytes("00 00 00 06 00 01 00 01 01"), "standard MIDI file\nheader length=6\ntrovink:can't read\n"},
  };
  for (const auto& [file, lines] : cases) {
    const auto result = list(GetParam(), file);
    EXPECT_EQ(result.code, 1);
    // The input is full of unprintable bytes, so a failure shows it escaped, to tell which row
    // went wrong.
    EXPECT_EQ(result.out, sjis("filename=song.mid\n" + lines)) << testing::PrintToString(file);
  }
}

// The tests below depend on one mechanism: a track's end is noticed when a byte past its length is
// read, not when its last byte is used. Where that read falls decides where the track-end line
// appears.
class Tracks : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Tracks);

TEST_P(Tracks, EmptyAndNegativeLengthsEndAtTheFirstRead) {
  // The byte read past a track of length -1 is its first data byte: pushed
  // back, it starts the next chunk header, which is not "MTrk" (and is
  // printed up to its first NUL).
  const std::string file = mthd(1, 3, 480) + mtrk("", 0) + mtrk("00 f6", -1) + mtrk("00 f6");
  const auto result = list(GetParam(), file);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, sjis(head(1, 3, 480) +
                             "track 0 data length=0\n---------- track 0 end\n"
                             "track 1 data length=-1\n---------- track 1 end\n"
                             "\ntrovink:this file is not midi file\n"));
}

TEST_P(Tracks, AShortLengthAbandonsTheEventAtTheTrackEnd) {
  // Track 0 claims 3 bytes of "00 f2 10 02": the read of the F2's second
  // byte ends the track; the event gets no line end, and the byte is pushed
  // back as the start of the next chunk header.
  const std::string file = mthd(1, 2, 480) + mtrk("00 f2 10", 3) + mtrk("00 f3 05");
  EXPECT_EQ(list(GetParam(), file).out, expect_listing(2,
                                                       "track 0 data length=3\n"
                                                       "        0 ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ x10---------- track 0 end\n"
                                                       "track 1 data length=3\n"
                                                       "        0 ｿﾝｸﾞｾﾚｸﾄ x 5\n"
                                                       "---------- track 1 end\n"));
  // Shorter still, the rest of the data is read as a chunk header.
  const std::string cut = mthd(1, 2, 480) + mtrk("00 f3 05 00 f6", 3) + mtrk("00 f6");
  const auto result = list(GetParam(), cut);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, sjis(head(1, 2, 480) + "track 0 data length=3\n        0 ｿﾝｸﾞｾﾚｸﾄ x 5\n---------- track 0 end\n"
                                                "\ntrovink:this file is not midi file\n"));
}

// The second chunk's ten bytes fall into pairs of delta time and data byte: 4d 54 gives time 77
// and error 54, 72 6b gives 114 and 6b, and the length field gives two pairs with time 0. The last
// pair, 00 f8, is a real event. Only 12 of the 20 bytes exist, and the input ends at a delta time,
// so no track-end line follows.
TEST_P(Tracks, ALongLengthReadsTheNextChunkAsEvents) {
  // Track 0 claims 20 bytes: the second chunk header is read as its events.
  const std::string file = mthd(1, 2, 480) + mtrk("00 f6", 20) + mtrk("00 f8");
  EXPECT_EQ(list(GetParam(), file).out,
            expect_listing(2,
                           "track 0 data length=20\n"
                           "        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                           "       77 ---- -----running status error 54\n"
                           "      114 ---- -----running status error 6b\n"
                           "        0 ---- -----running status error 0\n"
                           "        0 ---- -----running status error 2\n"
                           "        0 ﾀｲﾐﾝｸﾞｸﾛｯｸ\n"));
}

// The second chunk has ten bytes and the end of the input is one more read, which makes eleven
// track-end lines, 0 to 10. A read of a delta time comes before its column is printed, so that
// line stands alone. The read of the next byte comes after the column, so its track-end line
// follows the time on the same line, and the event's text starts a new one.
TEST_P(Tracks, BytesPastTheLastTrackEachPrintATrackEnd) {
  // One track announced, two present: every read of the second chunk prints
  // one more track-end line, wherever the listing stands.
  const std::string file = mthd(1, 1, 480) + mtrk("00 f6") + mtrk("00 f8");
  const auto result = list(GetParam(), file);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, expect_listing(1,
                                       "track 0 data length=2\n"
                                       "        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                       "---------- track 0 end\n"
                                       "       77 ---------- track 1 end\n"
                                       "---- -----running status error 54\n"
                                       "---------- track 2 end\n"
                                       "      114 ---------- track 3 end\n"
                                       "---- -----running status error 6b\n"
                                       "---------- track 4 end\n"
                                       "        0 ---------- track 5 end\n"
                                       "---- -----running status error 0\n"
                                       "---------- track 6 end\n"
                                       "        0 ---------- track 7 end\n"
                                       "---- -----running status error 2\n"
                                       "---------- track 8 end\n"
                                       "        0 ---------- track 9 end\n"
                                       "ﾀｲﾐﾝｸﾞｸﾛｯｸ\n"
                                       "---------- track 10 end\n"));
}

TEST_P(Tracks, MissingTracksAndBadChunks) {
  // `tracks` is the count that the file announces, needed to build the expected header, and
  // `lines` is what comes after it.
  struct Case {
    int tracks;
    std::string file;
    std::string lines;
  };
  // "track 0" is printed once the identifier is accepted and before the length is read, so a chunk
  // cut within its length leaves the message on that same line. With "MTr" the identifier is
  // incomplete and no track number appears.
  const std::vector<Case> cases = {
      // Fewer tracks than announced: the resume finds no chunk header.
      {2, mthd(1, 2, 480) + mtrk("00 f6"), "track 0 data length=2\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n---------- track 0 end\ntrovink:can't read\n"},
      {1, mthd(1, 1, 480) + "MTr", "trovink:can't read\n"},
      {1, mthd(1, 1, 480) + "MTrk" + bytes("00 00"), "track 0trovink:can't read\n"},
      // The identifier is printed up to a NUL among its bytes.
      {1, mthd(1, 1, 480) + "MT" + bytes("00") + "k", "MT\ntrovink:this file is not midi file\n"},
      {1, mthd(1, 1, 480) + "XTrk" + bytes("00 00 00 00"), "XTrk\ntrovink:this file is not midi file\n"},
  };
  for (const auto& c : cases) {
    const auto result = list(GetParam(), c.file);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, sjis(head(1, c.tracks, 480) + c.lines)) << c.lines;
  }
}

// The track claims ten bytes and has two, so no read goes past its length and the track-end line
// stays out. The run still counts as listed to its end, with exit code 0.
TEST_P(Tracks, ATrackEndingAtTheLastByteOfTheFile) {
  // End of input at a delta time before the track's length is used up
  // prints nothing more.
  const std::string file = mthd(1, 1, 480) + mtrk("00 f6", 10);
  const auto result = list(GetParam(), file);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, expect_listing(1, "track 0 data length=10\n        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"));
}

class Times : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(Times);

// Each byte of a delta time gives seven bits: 83 60 is 3 * 128 + 96 = 480. The value 8f ff ff ff
// 7f fills all 32 bits and prints as -1, so in total mode it takes one off: 268435551 becomes
// 268435550, and the next delta of 1 brings it back.
TEST_P(Times, DeltaAndTotalTime) {
  // Total time starts again in every track; times wrap in 32 bits.
  const std::string file = smf({"00 f6 83 60 f6 0a f6", "60 f6 ff ff ff 7f f6 8f ff ff ff 7f f6 01 f6"});
  EXPECT_EQ(list(GetParam(), file).out, expect_listing(2,
                                                       "track 0 data length=7\n"
                                                       "        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "      480 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "       10 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "---------- track 0 end\n"
                                                       "track 1 data length=15\n"
                                                       "       96 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "268435455 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "       -1 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "        1 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "---------- track 1 end\n"));
  EXPECT_EQ(list(GetParam(), file, "/t").out, expect_listing(2,
                                                             "track 0 data length=7\n"
                                                             "        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "      480 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "      490 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "---------- track 0 end\n"
                                                             "track 1 data length=15\n"
                                                             "       96 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "268435551 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "268435550 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "268435551 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "---------- track 1 end\n",
                                                             480, true));
}

// In total mode the second delta, -1, is added to -2147483648. The sum wraps round to 2147483647
// instead of staying negative. The nine-column field is a minimum width, so the eleven characters
// of the first time push the text to the right and are not cut.
TEST_P(Times, LongQuantitiesKeepTheirLow32Bits) {
  // 88 80 80 80 00 is 2^31: it prints negative and widens the column.
  const std::string file = smf({"88 80 80 80 00 f6 8f ff ff ff 7f f6"});
  EXPECT_EQ(list(GetParam(), file).out, expect_listing(1,
                                                       "track 0 data length=12\n"
                                                       "-2147483648 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "       -1 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "---------- track 0 end\n"));
  EXPECT_EQ(list(GetParam(), file, "/t").out, expect_listing(1,
                                                             "track 0 data length=12\n"
                                                             "-2147483648 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "2147483647 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                             "---------- track 0 end\n",
                                                             480, true));
}

// The expected lines are worked out beside the file's bytes from the same list of deltas, so the
// list can be extended without touching the expectation.
TEST_P(Times, TheTotalTimeColumnOverItsWholeRange) {
  // Deltas that take the total across every change of its digit count, to
  // 10^9 and past it, through 2^31 (negative) and 2^32 (small again), in
  // steps of every size from 0 to 2^28 - 1; and a second track, whose total
  // starts again.  Each event is a tune request.
  std::vector<unsigned long> deltas;
  // Forty events at each step size make the total cross a digit boundary both by small steps and
  // by large ones. The step of 0 comes first, so the column also has to repeat an unchanged total.
  for (unsigned long step : {0ul, 1ul, 7ul, 99ul, 480ul, 9999ul, 10000ul, 12345ul, 999999ul, 0x0FFFFFFFul})
    for (int i = 0; i < 40; ++i) deltas.push_back(step);
  // Steps of 1, 4, 13, 40 and so on, each about three times the last, bring in deltas of every
  // encoded length from one byte to four.
  for (unsigned long d = 1; d < 0x0FFFFFFF; d = d * 3 + 1) deltas.push_back(d);
  for (int i = 0; i < 40; ++i) deltas.push_back(0x0FFFFFFF);  // twice past 2^32
  // These deltas jump about below 20000: the first are 0, 7919, 15838 and 3757. Large and small
  // steps thus follow each other in no steady order.
  for (int i = 0; i < 300; ++i) deltas.push_back((i * 7919ul) % 20000);
  std::string events;
  std::string lines;
  // The sum is kept unsigned because wrapping past 2^32 is well defined there, where a signed
  // overflow would not be.
  std::uint32_t total = 0;
  for (const unsigned long d : deltas) {
    events += vlq(d) + "\xf6";
    total += static_cast<std::uint32_t>(d);
    char column[16];
    // The total is first turned into a signed 32-bit number and only then widened to long for the
    // format, so that totals from 2^31 on print negative whatever the size of long. The longest
    // text, "-2147483648 " and its closing NUL, takes 13 of the 16 bytes.
    std::snprintf(column, sizeof column, "%9ld ", static_cast<long>(static_cast<std::int32_t>(total)));
    lines += column + std::string("ﾁｭｰﾝﾘｸｴｽﾄ\n");
  }
  const std::string second = "83 60 f6 83 60 f6";
  // The first track is made from raw event bytes with track_chunk, the second from hex text with
  // mtrk. The second track's times of 480 and 960 show that the large total of the first is not
  // carried over.
  const std::string file = smf_file({track_chunk(events), mtrk(second)});
  EXPECT_EQ(list(GetParam(), file, "/t").out,
            expect_listing(2,
                           "track 0 data length=" + std::to_string(events.size()) + "\n" + lines +
                               "---------- track 0 end\n"
                               "track 1 data length=6\n      480 ﾁｭｰﾝﾘｸｴｽﾄ\n      960 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                               "---------- track 1 end\n",
                           480, true));
}

class SystemMessages : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(SystemMessages);

TEST_P(SystemMessages, CommonAndRealTime) {
  // After F5 01 the data bytes 02 and 03 are taken as further values of the same message, shown
  // with dashes in place of the name. After F8 the data byte 40 is a running status error, and so
  // is 11 after FE: those messages leave no status that a data byte could continue.
  const std::string file = smf({"00 f1 23 00 f2 10 02 00 f3 05 00 f4 00 f5 01 00 02 00 03 00 f6 00 f8 00 40 "
                                "00 f9 00 fa 00 fb 00 fc 00 fd 00 fe 00 11"});
  EXPECT_EQ(list(GetParam(), file).out, expect_listing(1,
                                                       "track 0 data length=39\n"
                                                       "        0 ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ x23\n"
                                                       "        0 ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ x10 x 2\n"
                                                       "        0 ｿﾝｸﾞｾﾚｸﾄ x 5\n"
                                                       "        0 未定義\n"
                                                       "        0 partch c=1\n"
                                                       "        0 ---- ----- c=2\n"
                                                       "        0 ---- ----- c=3\n"
                                                       "        0 ﾁｭｰﾝﾘｸｴｽﾄ\n"
                                                       "        0 ﾀｲﾐﾝｸﾞｸﾛｯｸ\n"
                                                       "        0 ---- -----running status error 40\n"
                                                       "        0 未定義\n"
                                                       "        0 start\n"
                                                       "        0 continue\n"
                                                       "        0 stop\n"
                                                       "        0 未定義\n"
                                                       "        0 ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)\n"
                                                       "        0 ---- -----running status error 11\n"
                                                       "---------- track 0 end\n"));
}

// No status byte has been seen in this track, so there is nothing for the 7f to run under. The
// byte is reported and the listing goes on to the track's end.
TEST_P(SystemMessages, ADataByteFirstInATrackIsARunningStatusError) {
  EXPECT_EQ(list(GetParam(), smf({"00 7f"})).out,
            expect_listing(1, "track 0 data length=2\n        0 ---- -----running status error 7f\n---------- track 0 end\n"));
}

TEST_P(SystemMessages, EndOfInputInsideAnEvent) {
  // The read at the end of the file is the one past the last track's
  // length: it prints the track-end line and gives -1, and the line with -1
  // ends the listing.
  const std::string f = ff(GetParam());
  // Each row stops where a further byte is needed, and the text already printed for the event
  // stays on the line before the track-end line. In "00 f0 81" the missing byte belongs to the
  // length, as 81 announces that another follows. For F0 and F7 no value is printed after the
  // track end, just the line end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"00", "        0 ---------- track 0 end\n---- -----running status error " + f + "\n"},
      {"00 f5 01 00", "        0 partch c=1\n        0 ---------- track 0 end\n---- ----- c=-1\n"},
      {"00 f1", "        0 ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ---------- track 0 end\n x" + f + "\n"},
      {"00 f2 10", "        0 ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ x10---------- track 0 end\n x" + f + "\n"},
      {"00 f3", "        0 ｿﾝｸﾞｾﾚｸﾄ---------- track 0 end\n x" + f + "\n"},
      {"00 f5", "        0 partch---------- track 0 end\n c=-1\n"},
      {"00 f0 81", "        0 F0_sts---------- track 0 end\n\n"},
      {"00 f7", "        0 F7_sts---------- track 0 end\n\n"},
  };
  for (const auto& [data, lines] : cases) {
    const auto result = list(GetParam(), mthd(1, 1, 480) + mtrk(data));
    EXPECT_EQ(result.code, 0) << data;
    // The rows hold hex text with spaces, so the track's length is counted on the converted bytes.
    EXPECT_EQ(result.out, expect_listing(1, "track 0 data length=" + std::to_string(bytes(data).size()) + "\n" + lines))
        << data;
  }
}

}  // namespace
}  // namespace trovink::test

namespace trovink::test {
namespace {

// Two tracks that show every kind of event, listed whole in both time modes.
class WorkedExample : public testing::TestWithParam<Program> {};
TROVINK_BOTH_PROGRAMS(WorkedExample);

// Track 0 has two events under running status: 83 60 3c 00 after the note on, and 00 26 50 after
// the drum note. The data byte 45 after the F7 event has no status to continue and is reported as
// an error. In track 1 the 02 continues F5, while the 40 after F8 is an error.
const std::string kExampleFile = smf({
    "00 c0 44  00 b0 07 64  00 90 3c 64  83 60 3c 00  00 80 3c 40  0a a0 3c 20  00 d0 40  00 e0 00 40"
    "  00 99 24 64  00 26 50  00 f0 04 01 02 03 f7  00 f7 01 f7  00 45  00 ff 2f 00",
    "00 f1 23  00 f2 10 02  00 f3 05  00 f4  00 f5 01  00 02  00 f6  00 f8  00 40  00 f9  00 fa  00 fb"
    "  00 fc  00 fd  00 fe  60 ff 2f 00",
});

// Joins the fixed event texts with the times of one mode, so both tests share one list of events.
// `times` needs one entry per timed line, in file order and at most nine characters long: 14 for
// track 0 and 16 for track 1.
std::string example_lines(const std::vector<std::string>& times) {
  const std::vector<std::string> events = {
      "track 0 data length=54",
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
      "F0_sts l=4  1  2  3 f7 ;Sequential ",
      "F7_sts l=1 f7 ;EOX",
      "---- -----running status error 45",
      "meta t=x2f l=x 0 endtrack",
      "---------- track 0 end",
      "track 1 data length=39",
      "ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ x23",
      "ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ x10 x 2",
      "ｿﾝｸﾞｾﾚｸﾄ x 5",
      "未定義",
      "partch c=1",
      "---- ----- c=2",
      "ﾁｭｰﾝﾘｸｴｽﾄ",
      "ﾀｲﾐﾝｸﾞｸﾛｯｸ",
      "---- -----running status error 40",
      "未定義",
      "start",
      "continue",
      "stop",
      "未定義",
      "ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)",
      "meta t=x2f l=x 0 endtrack",
      "---------- track 1 end",
  };
  std::string lines;
  std::size_t t = 0;
  for (const auto& e : events) {
    // Track headings and track-end lines carry no time. The test for ten dashes does not catch
    // lines such as "---- -----running status error 45", which have a space after the fourth dash
    // and do take a time.
    if (e.starts_with("track ") || e.starts_with("----------")) {
      lines += e + "\n";
    } else {
      const std::string& time = times.at(t++);
      // Pads the time on the left to nine columns, so "480" gets six spaces. A longer time would
      // make the unsigned subtraction wrap.
      lines += std::string(9 - time.size(), ' ') + time + " " + e + "\n";
    }
  }
  // A list that is too short already throws in at(); this check catches one that is too long.
  // EXPECT is needed here, since ASSERT can only be used in functions that return nothing.
  EXPECT_EQ(t, times.size());
  return lines;
}

TEST_P(WorkedExample, DeltaTime) {
  const auto result = list(GetParam(), kExampleFile);
  EXPECT_EQ(result.code, 0);
  // The times other than 0 come from three deltas: 83 60 is 480 before the fourth event, 0a is 10
  // before the sixth, and 60 is 96 before the last event of track 1.
  EXPECT_EQ(result.out, expect_listing(2, example_lines({"0", "0", "0", "480", "0", "10", "0", "0", "0", "0", "0", "0",
                                                         "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                                         "0", "0", "0", "0", "0", "96"})));
}

TEST_P(WorkedExample, TotalTime) {
  const auto result = list(GetParam(), kExampleFile, "/t");
  EXPECT_EQ(result.code, 0);
  // The same deltas summed: 480, then 490 up to the end of track 0. Track 1 starts again at 0, so
  // its last event stands at 96 and not at 586.
  EXPECT_EQ(result.out,
            expect_listing(2,
                           example_lines({"0", "0", "0", "480", "480", "490", "490", "490", "490", "490", "490", "490",
                                          "490", "490", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                          "0", "0", "0", "96"}),
                           480, true));
}

}  // namespace
}  // namespace trovink::test
