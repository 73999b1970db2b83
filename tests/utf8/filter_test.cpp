// The filter over whole inputs: line ends, lines across buffer and read
// boundaries, lines longer than the buffer, several inputs, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support.h"
#include "listing/texts.h"
#include "trovink.h"

namespace trovink::utf8::test {
namespace {

// The program's own words as the decoder reads them.
std::string words(const std::string& s) {
  std::string out(texts::kMaxGrowth * s.size() + 8, '\0');
  const char* e = texts::decode_words(reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                                      texts::Texts::automatic, out.data());
  out.resize(static_cast<std::size_t>(e - out.data()));
  return out;
}

// Buffer sizes and read sizes that put line ends, CR LF pairs and the
// eight- and sixteen-byte steps at every place of a boundary.
const std::size_t kBuffers[] = {16, 17, 23, 40, 64, 100, kBufferSize};
const std::size_t kChunks[] = {1, 3, 7, 1 << 16};

// The output of `bytes` must be `expected` whatever the buffer and read sizes.
void expect_filtered(const std::string& bytes, const std::string& expected) {
  for (const std::size_t buffer : kBuffers)
    for (const std::size_t chunk : kChunks)
      ASSERT_EQ(filter_bytes(bytes, buffer, chunk), expected) << "buffer " << buffer << ", reads of " << chunk;
}

TEST(Utf8Filter, LineEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\r\n", "\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\n\r\n\r\nabc\r\n", "\n\n\nabc\n"},
      {"lf only\nline\n", "lf only\nline\n"},
      {"lone\rCR\r\n", "lone\rCR\n"},    // a CR not before a line feed stays
      {"two\r\r\n", "two\r\n"},          // only the CR before the line feed goes
      {"last line", "last line"},        // no line feed is added
      {"ends in CR\r", "ends in CR\r"},  // nor is a last CR taken for one
      {"x\r\ny\r", "x\ny\r"},
      {"0123456\r\n01234567\r\n012345678\r\n", "0123456\n01234567\n012345678\n"},
      {"\x95\x5C\r\n\x95\x5C", "表\n表"},  // 表 and a last line without LF
      {"\x95\x5C\r\x95\x5C\r\n", "表\r表\n"},     // a lone CR inside a CP932 line
      {"F\xFCr\r", "Für\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    expect_filtered(c.in, c.out);
  }
  // Lines of every length up to 40: a CR LF at every place of a step.
  std::string in, out;
  for (int n = 0; n <= 40; ++n) {
    in += std::string(n, static_cast<char>('a' + n % 26)) + "\r\n";
    out += std::string(n, static_cast<char>('a' + n % 26)) + "\n";
  }
  expect_filtered(in + in, out + out);
}

// A listing's lines: the words as Shift_JIS, each text by the rule.
TEST(Utf8Filter, WordsAndTexts) {
  const std::string lines[][2] = {
      {"filename=\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89.mid", "filename=さくら.mid"},  // UTF-8
      {"standard MIDI file", "standard MIDI file"},
      {"        0 meta t=x 3 l=x 9 track_n=F\xFCr Elise", "        0 meta t=x 3 l=x 9 track_n=Für Elise"},
      {"        0 ch=0 contc p= 16 v=  5 \x94\xC4\x97\x70\x91\x80\x8D\xEC_1(MSB)",  // 汎用操作_1
       "        0 ch=0 contc p= 16 v=  5 汎用操作_1(MSB)"},
      {"        0 meta t=x 5 l=x 5 lyric  =\x82\xB3\x82\xAD\x82",  // さく and half a character
       "        0 meta t=x 5 l=x 5 lyric  =‚³‚\u00AD‚"},
      {"        0 meta t=x 5 l=x 4 lyric  =\x95\x5C\x8E\xA6", "        0 meta t=x 5 l=x 4 lyric  =表示"},
      {"", ""},
      {"        0 \xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)", "        0 ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)"},
  };
  std::string in, expected;
  for (const auto& line : lines) {
    in += line[0] + "\r\n";
    expected += line[1] + "\n";
  }
  expect_filtered(in, expected);
}

// Lines far longer than the buffer are decoded whole: one bad byte at the
// end of a long line decides how all of it reads.
TEST(Utf8Filter, LinesLongerThanTheBuffer) {
  std::string sjis, utf8;
  for (int i = 0; i < 50000; ++i) {
    sjis += "\x95\x5C";  // 表
    utf8 += "表";
  }
  std::string ascii(300000, 'x');
  for (std::size_t i = 0; i < ascii.size(); i += 97) ascii[i] = '\r';  // lone CRs among them
  const std::string damaged = sjis + "\x95";
  const std::string cases[][2] = {
      {sjis + "\r\n" + sjis, utf8 + "\n" + utf8},
      {damaged + "\r\nok\r\n", words(damaged) + "\nok\n"},
      {ascii + "\r\n", ascii + "\n"},
      {ascii + sjis + "\r\n", ascii + utf8 + "\n"},  // the CP932 begins far past the line's start
  };
  EXPECT_EQ(words(damaged).substr(0, 8), "•\\•\\");
  for (const auto& c : cases)
    for (const std::size_t buffer : {std::size_t{16}, std::size_t{1000}, kBufferSize})
      for (const std::size_t chunk : {std::size_t{5}, std::size_t{1} << 16})
        EXPECT_TRUE(filter_bytes(c[0], buffer, chunk) == c[1]) << "buffer " << buffer << ", reads of " << chunk;
}

TEST(Utf8Filter, InputsInOrderEachATextOfItsOwn) {
  const Result r = filter({"a", "b", "-", "c"}, {{"a", {"one\r\n\x95"}},  // a last line of half a character
                                                 {"b", {"\x5C\r\n"}},
                                                 {"-", {"x\r"}},
                                                 {"c", {"\ny\r\n"}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "one\n•\\\nx\r\ny\n");  // a's 95 and b's 5C are no 表; "-"'s CR and c's LF no line end
  EXPECT_EQ(r.err, "");
}

TEST(Utf8Filter, StandardInputWithoutArguments) {
  const Result r = filter({}, {{"-", {"a\r\n"}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "a\n");
  EXPECT_EQ(r.opened, std::vector<std::string>{"-"});
}

TEST(Utf8Filter, InputThatCannotBeOpenedOrReadIsToldAndSkipped) {
  std::string long_lines;
  for (int i = 0; i < 100; ++i) long_lines += "line " + std::to_string(i) + "\r\n";
  for (const std::size_t buffer : {std::size_t{16}, kBufferSize}) {
    const Result r = filter({"a", "missing", "broken", "b"},
                            {{"a", {"a\r\n"}}, {"broken", {long_lines, 100, 300}}, {"b", {"b\r\n"}}},
                            Options{buffer});
    EXPECT_EQ(r.code, 1);
    std::string broken = long_lines.substr(0, 300);
    for (std::size_t at; (at = broken.find("\r\n")) != std::string::npos;) broken.erase(at, 1);
    EXPECT_EQ(r.out, "a\n" + broken + "b\n");
    EXPECT_EQ(r.err,
              "trovink-utf8: missing: No such file or directory\n"
              "trovink-utf8: broken: Input/output error\n");
    // Each message follows what came before it.
    EXPECT_EQ(r.out_at_err, (std::vector<std::size_t>{2, 2 + broken.size()}));
  }
}

TEST(Utf8Filter, FailedWriteEndsTheRunAtOnce) {
  const std::string big(100000, 'x');
  for (const std::size_t room : {std::size_t{0}, std::size_t{5000}}) {
    const Result r = filter({"a", "b"}, {{"a", {big + "\r\n"}}, {"b", {"b\r\n"}}}, Options{1024, room});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "trovink-utf8: write error: No space left on device\n");
    EXPECT_EQ(r.opened, std::vector<std::string>{"a"});
    EXPECT_EQ(r.out, big.substr(0, room));
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `trovink-utf8 song.mid` shows what `trovink song.mid | trovink-utf8` shows,
// in both time modes and with both widths.
TEST(Utf8Filter, AMidiFileIsListedAndShown) {
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  for (const char* name : {"examples/example.mid", "tests/fixtures/texts.mid", "tests/fixtures/damage.mid"}) {
    const std::string bytes = read_file(top / name);
    for (const bool total : {false, true}) {
      for (const bool sixteen : {false, true}) {
        trovink::Options options;
        options.time_mode = total ? trovink::TimeMode::total : trovink::TimeMode::delta;
        options.widths = sixteen ? trovink::Widths::i16 : trovink::Widths::i32;
        trovink::MemorySource source(bytes);
        trovink::StringSink listing;
        trovink::list(options, name, &source, listing);
        std::vector<std::string> args;
        if (sixteen) args.push_back("--16");
        if (total) args.push_back("/t");
        args.push_back(name);
        for (const std::size_t buffer : {std::size_t{64}, kBufferSize}) {
          const Result r = filter(args, {{name, Input{bytes, 7}}}, Options{buffer});
          EXPECT_TRUE(r.out == filter_bytes(listing.text)) << name << (total ? " /t" : "") << (sixteen ? " --16" : "");
          EXPECT_EQ(r.code, 0);
        }
      }
    }
  }
  // A listing whose first line is the wrapper's is no MIDI file.
  EXPECT_EQ(filter_bytes("RIFF format\r\nchunk size=142: 8e  0  0  0\r\n"), "RIFF format\nchunk size=142: 8e  0  0  0\n");
  EXPECT_EQ(filter_bytes("RIFF format"), "RIFF format");
}

// The steps over lines below 0x80 leave the decoder's reading unchanged:
// the filter shows what the decoder shows reading every line, for the
// listings of the fixtures and of random lines of them in any order.
TEST(Utf8Filter, TheStepsAndTheDecoderAgree) {
  const std::filesystem::path top = TROVINK_SOURCE_DIR;
  std::vector<std::string> listings, lines;
  for (const char* name : {"examples/example.mid", "tests/fixtures/texts.mid", "tests/fixtures/damage.mid"}) {
    const std::string bytes = read_file(top / name);
    for (const bool sixteen : {false, true}) {
      trovink::Options options;
      options.widths = sixteen ? trovink::Widths::i16 : trovink::Widths::i32;
      trovink::MemorySource source(bytes);
      trovink::StringSink listing;
      trovink::list(options, name, &source, listing);
      listings.push_back(listing.text);
    }
  }
  for (const std::string& l : listings)
    for (std::size_t a = 0, lf; (lf = l.find('\n', a)) != std::string::npos; a = lf + 1) lines.push_back(l.substr(a, lf + 1 - a));
  // Lines of a broken event and of texts that run on, which the fixtures
  // hold few of.
  for (const char* extra : {"        0 meta ---------- track 0 end\r\n", "t=x 1---------- track 1 end\r\n",
                            " l=x 9 ---------- track 2 end\r\n", "---------- track 3 end\r\n",
                            "txt_dat=\xE9t\xE9\r\n", "        0 meta t=x 5 l=x 9 lyric  =ab\r\n", "\x82\xB3\r\n",
                            "  x \xE9\r\n", "track 1 data length=4\r\n", "AB\r\n", "\r\n"})
    lines.push_back(extra);
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string in;
    const int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) in += lines[random() % lines.size()];
    listings.push_back(in);
  }
  // The same with LF line ends, as an editor may leave them.
  for (std::size_t i = 0, count = listings.size(); i < count; ++i) {
    std::string lf = listings[i];
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    listings.push_back(lf);
  }
  // Control characters among them, for the steps with pictures.
  for (int round = 0; round < 100; ++round) {
    std::string in = listings[random() % listings.size()];
    for (int i = 0; i < 4 && !in.empty(); ++i) in.insert(random() % in.size(), 1, "\x1B\x07\r\n\x7F\t"[random() % 6]);
    listings.push_back(in);
  }
  for (const std::string& l : listings) {
    for (const bool pictures : {false, true}) {
      const std::string expected = texts::Decoder::decode(l, texts::Texts::automatic, false, pictures);
      for (const std::size_t buffer : {std::size_t{16}, std::size_t{100}, kBufferSize}) {
        for (const std::size_t chunk : {std::size_t{3}, std::size_t{1} << 16}) {
          Options options{buffer};
          options.terminal = pictures;
          const Result r = filter({}, {{"-", Input{l, chunk}}}, options);
          ASSERT_TRUE(r.out == expected) << (pictures ? "pictures " : "") << testing::PrintToString(l);
        }
      }
    }
  }
}

// Whether s is well-formed UTF-8.
bool is_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t more = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 9;
    if (more == 9 || s.size() - i <= more) return false;
    const std::string_view seq(s.data() + i, more + 1);
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(seq[k]) & 0xC0) != 0x80) return false;
    if ((c == 0xE0 && static_cast<unsigned char>(seq[1]) < 0xA0) || (c == 0xED && static_cast<unsigned char>(seq[1]) > 0x9F) ||
        (c == 0xF0 && static_cast<unsigned char>(seq[1]) < 0x90) || (c == 0xF4 && static_cast<unsigned char>(seq[1]) > 0x8F))
      return false;
    i += more + 1;
  }
  return true;
}

// Any input, a damaged listing or none at all: every line feed comes out
// as one line feed (no line is merged or dropped) and the output is UTF-8,
// under every choice of texts.
TEST(Utf8Filter, AnyBytesKeepTheirLines) {
  const char* const pieces[] = {"        0 meta t=x 1 l=x 9 txt_dat=", "        0 meta t=x 5 l=x3ff lyric  =",
                                "        0 ch=0 nt_on k=x3c v=x64  C 4", "---------- track 0 end", "track 1 data length=9",
                                "track   =2", "filename=", "form  type=", "chunk ID=", "trovink:can't read",
                                "\r\n", "\r\n", "\n", "\r", "\x82\xB3", "\xEF\xBB\xBF", "{@LATIN}", "{@JP}", "\xC3\xA9",
                                "\xE3\x81", "\xBB", "\x81", "\xF0\x40", "\x95"};
  ASSERT_FALSE(is_utf8("\xC3") || is_utf8("\xED\xA0\x80") || is_utf8("\xFF"));
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    const int n = static_cast<int>(random() % 80);
    for (int i = 0; i < n; ++i) {
      if (random() % 3 == 0)
        in += static_cast<char>(random() % 256);
      else
        in += pieces[random() % std::size(pieces)];
    }
    for (const char* choice : {"--texts=auto", "--texts=japanese", "--texts=western", "--texts=utf-8"}) {
      const Result r = filter({choice}, {{"-", Input{in, 1 + random() % 50}}}, Options{16 + random() % 200});
      ASSERT_EQ(r.code, 0);
      ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::count(in.begin(), in.end(), '\n'))
          << testing::PrintToString(in);
      ASSERT_TRUE(is_utf8(r.out)) << testing::PrintToString(in);
      // On a terminal: no control character but tab and the line ends, each
      // line feed of the input a line end or the picture of a text's own.
      Options terminal{16 + random() % 200};
      terminal.terminal = true;
      const std::string shown = filter({choice}, {{"-", Input{in, 1 + random() % 50}}}, terminal).out;
      ASSERT_TRUE(is_utf8(shown)) << testing::PrintToString(in);
      ASSERT_EQ(std::count_if(shown.begin(), shown.end(),
                              [](char c) { return (c >= 0 && c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }),
                0)
          << testing::PrintToString(in);
      ASSERT_EQ(shown.find("\xC2\x80"), std::string::npos);
      std::size_t lf_pictures = 0;
      for (std::size_t at = 0; (at = shown.find("\u240A", at)) != std::string::npos; at += 3) ++lf_pictures;
      ASSERT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')) + lf_pictures,
                static_cast<std::size_t>(std::count(in.begin(), in.end(), '\n')))
          << testing::PrintToString(in);
    }
  }
}

TEST(Utf8Filter, OptionsAndTheChoiceOfTexts) {
  const std::string listing = "        0 meta t=x 1 l=x 2 txt_dat=\xC3\xA9\r\n";
  const struct {
    std::vector<std::string> args;
    const char* text;
  } choices[] = {
      {{}, "ﾃｩ"},  // undecided, and no text before it: Shift_JIS
      {{"--texts=auto"}, "ﾃｩ"},
      {{"--texts=japanese"}, "ﾃｩ"},
      {{"--texts=western"}, "Ã©"},
      {{"--texts=utf-8"}, "é"},
      {{"--texts=western", "--", "-"}, "Ã©"},
  };
  for (const auto& c : choices) {
    const Result r = filter(c.args, {{"-", {listing}}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("        0 meta t=x 1 l=x 2 txt_dat=") + c.text + "\n");
  }
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--texts=latin"}, {"--controls=none"}, {"--controls"}, {"--x"}, {"-t"}}) {
    const Result r = filter(bad, {{"-", {listing}}});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
}

// A meta event's line of trovink with the text `text` (its own line feeds
// written as CR LF, as trovink writes them).
std::string lyric(const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "        0 meta t=x 5 l=x%2zx lyric  =", text.size());
  std::string line = head;
  for (const char c : text) line += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return line + "\r\n";
}

// On a terminal the file's control characters show as their pictures, so
// that a text cannot move the cursor, hide what follows, set the title or
// write the clipboard; the listing's own line ends stay line feeds.
TEST(Utf8Filter, ControlsShowAsPicturesOnATerminal) {
  const std::string note = "        0 ch=0 nt_on k=x3c v=x64  C 4\r\n";
  const std::string shown_note = "        0 ch=0 nt_on k=x3c v=x64  C 4\n";
  const struct {
    std::string in;
    std::string shown;
  } cases[] = {
      // An escape sequence: clear the screen, hide the text.
      {lyric("\x1B[2J\x1B[8mhidden"), "        0 meta t=x 5 l=x e lyric  =\u241B[2J\u241B[8mhidden\n"},
      // OSC 52 writes the clipboard; OSC 0 the title; both end in BEL or ESC \\.
      {lyric("\x1B]52;c;ZWNobyBoaQ==\x07"), "        0 meta t=x 5 l=x14 lyric  =\u241B]52;c;ZWNobyBoaQ==\u2407\n"},
      {lyric("\x1B]0;title\x1B\\"), "        0 meta t=x 5 l=x b lyric  =\u241B]0;title\u241B\\\n"},
      // DEL, NUL-less C0 of all sorts; a tab stays.
      {lyric("a\x7F\x01\tb"), "        0 meta t=x 5 l=x 5 lyric  =a\u2421\u2401\tb\n"},
      // A text's own CR, and its own line feed: the line is neither split
      // nor run into the next, after a line that the steps pass too.
      {note + lyric("a\rb") + note, shown_note + "        0 meta t=x 5 l=x 3 lyric  =a\u240Db\n" + shown_note},
      {note + lyric("a\nb") + note, shown_note + "        0 meta t=x 5 l=x 3 lyric  =a\u240Ab\n" + shown_note},
      {lyric("a\r\n"), "        0 meta t=x 5 l=x 3 lyric  =a\u240D\u240A\n"},
      // C1 in a UTF-8 text (CSI, U+009B) as U+FFFD; ESC in a Shift_JIS one.
      {lyric("\xC3\xA9\xC2\x9B" "2J"), "        0 meta t=x 5 l=x 6 lyric  =\u00E9\uFFFD2J\n"},
      {lyric("\x82\xA0\x1B[8m\x82\xA2"), "        0 meta t=x 5 l=x 8 lyric  =\u3042\u241B[8m\u3044\n"},
      // Control characters of a damaged line, and of an event line that the
      // steps would pass; LF line ends.
      {note + " x\x1B[31my\r\n" + note, shown_note + " x\u241B[31my\n" + shown_note},
      {"        0 ch=0 nt_on k=x3c\x08v=x64\n\x1Bz\n", "        0 ch=0 nt_on k=x3c\u2408v=x64\n\u241Bz\n"},
  };
  for (const auto& c : cases) {
    for (const std::size_t buffer : {std::size_t{16}, std::size_t{64}, kBufferSize}) {
      Options terminal{buffer};
      terminal.terminal = true;
      for (const std::size_t chunk : {std::size_t{5}, std::size_t{1} << 16}) {
        const Result r = filter({}, {{"-", Input{c.in, chunk}}}, terminal);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.shown) << testing::PrintToString(c.in) << " buffer " << buffer << ", reads of " << chunk;
      }
      // Forced where the output is no terminal.
      EXPECT_EQ(filter({"--controls=pictures"}, {{"-", Input{c.in, 5}}}, Options{buffer}).out, c.shown);
      // Redirected, or with --controls=raw, the bytes as they always were.
      const std::string raw = texts::Decoder::decode(c.in);
      EXPECT_EQ(filter_bytes(c.in, buffer), raw);
      EXPECT_EQ(filter({"--controls=raw"}, {{"-", Input{c.in, 5}}}, terminal).out, raw);
      EXPECT_EQ(filter({"--controls=auto"}, {{"-", Input{c.in, 5}}}, Options{buffer}).out, raw);
    }
  }
  // Redirected, the escape sequence is written as it is.
  EXPECT_EQ(filter_bytes(lyric("\x1B[2J")), "        0 meta t=x 5 l=x 4 lyric  =\x1B[2J\n");
}

}  // namespace
}  // namespace trovink::utf8::test
