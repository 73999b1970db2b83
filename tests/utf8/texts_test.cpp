// The rule on the file's texts, through the decoder of whole listings: each
// case a meta text in a listing, with its bytes and what a person reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "listing/texts.h"
#include "trovink.h"

namespace trovink::texts {
namespace {

std::string hex2(std::size_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v % 16]);
    v /= 16;
  } while (v != 0);
  if (s.size() < 2) s.insert(s.begin(), ' ');
  return s;
}

// The line of a meta text event as trovink prints it (without its line
// end); `length` the event's length, the text's own by default.
std::string meta_line(const std::string& label, const std::string& text, std::size_t length = std::string::npos,
                      int type = 1) {
  if (length == std::string::npos) length = text.size();
  return "        0 meta t=x" + hex2(static_cast<std::size_t>(type)) + " l=x" + hex2(length) + " " + label + text;
}

const char kHeader[] =
    "filename=song.mid\r\nstandard MIDI file\r\nheader length=6\r\nformat  =1\r\ntrack   =2\r\n"
    "division=480\r\nmode    =delta time\r\n\r\n----------\r\n";

// A listing of one track holding the texts, and what it reads as.
struct Listing {
  std::string bytes = kHeader, expected = "filename=song.mid\nstandard MIDI file\nheader length=6\nformat  =1\n"
                                          "track   =2\ndivision=480\nmode    =delta time\n\n----------\n";
  int track = 0;
  Listing() { new_track(); }
  void new_track() { line("track " + std::to_string(track++) + " data length=100"); }
  void line(const std::string& s) { line(s, s); }
  // A meta text event's line, its length that of `in`.
  void meta(const std::string& label, const std::string& in, const std::string& reads) {
    line(meta_line(label, in), meta_line(label, reads, in.size()));
  }
  void line(const std::string& s, const std::string& reads) {
    bytes += s + "\r\n";
    expected += reads + "\n";
  }
  void text(const std::string& in, const std::string& reads, std::size_t length = std::string::npos) {
    if (length == std::string::npos) length = in.size();
    line(meta_line("txt_dat=", in, length), meta_line("txt_dat=", reads, length));
  }
};

struct Case {
  const char* in;
  const char* reads;
};

// Texts read on their own, each the first text of its track.
const Case kTexts[] = {
    {"\xA9 1995", "© 1995"},
    {"M\xE4" "dchen", "Mädchen"},
    {"H\xE9l\xE8ne", "Hélène"},
    {"Th\xE9r\xE8se", "Thérèse"},
    {"CAN\xC7\xC3O", "CANÇÃO"},
    {"Chopin: \xC9tude", "Chopin: Étude"},
    {"\x82\xB3\x82\xAD\x82\xE7", "さくら"},
    {"\xCB\xDF\xB1\xC9", "ﾋﾟｱﾉ"},
    {"\x8D\xEC\x8B\xC8", "作曲"},
    {"\x8B\xC8", "曲"},
    {"\x87\x40", "①"},
    {"Bass \xB7\xDE\xC0\xB0", "Bass ｷﾞﾀｰ"},
    {"Caf\xC3\xA9", "Café"},
    {"{@LATIN}Gr\xFC\xDF" "e", "{@LATIN}Grüße"},
    // More of the same kinds.
    {"\xA9 1987 Sony", "© 1987 Sony"},
    {"\xE7" "a va", "ça va"},
    {"K\xF6ln Se\xF1or", "Köln Señor"},
    {"na\xEFve \xC5ngstr\xF6m", "naïve Ångström"},
    {"\x93Hello\x94", "“Hello”"},
    {"Rock \x92n\x92 Roll", "Rock ’n’ Roll"},
    {"\x80 5 \x81\x8D\x8F\x90\x9D", "€ 5 \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "さくら"},  // UTF-8
    {"\xC2\xA9 2024 \xE2\x80\x94 x", "© 2024 — x"},
    {"\xC2\xA9 1998", "\uFF82\uFF69 1998"},  // ﾂｩ: UTF-8 too, so it follows the track (none: Shift_JIS)
    {"\xF0\x9F\x8E\xB5 song", "🎵 song"},
    {"\x83\x73\x83\x41\x83\x6D \x95\x5C", "ピアノ 表"},
    {"\xFB\xFC\x8B\xB4", "髙橋"},  // an IBM extension
    {"Piano \x8D\xEC\x8B\xC8", "Piano 作曲"},
    {"A\xD2\xDB", "Aﾒﾛ"},  // a marker: one letter is no Latin word
    {"A\xC7\xC3O", "AÇÃO"},
    {"{@JP}\x82\xB3\x81", "{@JP}さ\uFFFD"},  // a byte that is no Shift_JIS under its tag
    {"\xEF\xBB\xBF" "Caf\xC3\xA9 \xE9", "Café \uFFFD"},  // the mark not shown; E9 no UTF-8
    {"plain ASCII ~\\", "plain ASCII ~\\"},
    {"\x82\xB3\x82", "‚³‚"},  // Shift_JIS cut short is no Shift_JIS
};

TEST(Texts, EachTextAsAPersonReadsIt) {
  Listing l;
  for (const Case& c : kTexts) {
    l.new_track();
    l.text(c.in, c.reads);
  }
  const std::string out = Decoder::decode(l.bytes);
  // Line by line, to name the case that fails.
  std::size_t a = 0, b = 0;
  while (a < out.size() || b < l.expected.size()) {
    const std::size_t ae = out.find('\n', a), be = l.expected.find('\n', b);
    ASSERT_EQ(out.substr(a, ae - a), l.expected.substr(b, be - b));
    if (ae == std::string::npos || be == std::string::npos) break;
    a = ae + 1;
    b = be + 1;
  }
  EXPECT_EQ(out, l.expected);
}

// The texts that their own bytes do not decide read as the last decided
// text of their track; a new track starts from Shift_JIS.
TEST(Texts, UndecidedTextsFollowTheirTrack) {
  Listing l;
  // One-syllable half-width lyrics after a Japanese title.
  l.meta("track_n=", "\x82\xB3\x82\xAD\x82\xE7", "さくら");
  l.meta("lyric  =", "\xBB", "ｻ");
  l.meta("lyric  =", "\xB8 ", "ｸ ");
  l.meta("lyric  =", "\xD7", "ﾗ");
  l.meta("lyric  =", "Hi", "Hi");  // ASCII decides nothing
  l.meta("lyric  =", "\xC6\xAC", "ﾆｬ");
  // After a western text: Windows-1252.
  l.new_track();
  l.text("Caf\xE9", "Café");
  l.meta("lyric  =", "\xBB", "»");
  l.meta("lyric  =", "\xC6\xAC", "Æ¬");
  // After a UTF-8 text: UTF-8 where it is, else Shift_JIS.
  l.new_track();
  l.text("Caf\xC3\xA9", "Café");
  l.meta("lyric  =", "\xC6\xAC", "Ƭ");
  l.meta("cpright=", "\xC2\xA9 1998", "© 1998");
  l.meta("lyric  =", "\xBB", "ｻ");
  // A new track knows nothing of the one before.
  l.new_track();
  l.meta("lyric  =", "\xBB", "ｻ");
  EXPECT_EQ(Decoder::decode(l.bytes), l.expected);
}

// A text of 1,500 bytes is listed with its first 1023: judged without the
// half character at its end, which shows as U+FFFD.
TEST(Texts, ATextCutAt1023Bytes) {
  std::string in, reads;
  for (int i = 0; i < 750; ++i) {
    in += "\x82\xA0";  // あ
    reads += "あ";
  }
  Listing l;
  const std::string shown = in.substr(0, 1023);
  std::string expected_text = reads.substr(0, 511 * 3) + "\uFFFD";
  l.line(meta_line("lyric  =", shown, in.size()), meta_line("lyric  =", expected_text, in.size()));
  // And UTF-8 cut inside a character.
  std::string u8 = "a";
  while (u8.size() < 1023) u8 += "\xE3\x81\x82";
  l.line(meta_line("lyric  =", u8.substr(0, 1023), 1500),
         meta_line("lyric  =", u8.substr(0, 1021) + "\uFFFD", 1500));
  EXPECT_EQ(Decoder::decode(l.bytes), l.expected);
}

// Each choice reads every text one way; the program's own words stay
// Shift_JIS.
TEST(Texts, TheChoiceReadsEveryTextOneWay) {
  const std::string word = "        0 \x96\xA2\x92\xE8\x8B\x60";  // 未定義
  const std::string listing = std::string(kHeader) + "track 0 data length=9\r\n" + word + "\r\n" +
                              meta_line("txt_dat=", "\xA9\x82\xB3") + "\r\n" + meta_line("txt_dat=", "\xC3\xA9") + "\r\n";
  const std::string before = Decoder::decode(std::string(kHeader)) + "track 0 data length=9\n        0 未定義\n";
  const struct {
    Texts texts;
    const char* first;
    const char* second;
  } choices[] = {
      {Texts::automatic, "ｩさ", "ﾃｩ"},  // Japanese by its row 82; the second follows it
      {Texts::japanese, "ｩさ", "ﾃｩ"},
      {Texts::western, "©‚³", "Ã©"},
      {Texts::utf8, "\uFFFD\uFFFD\uFFFD", "é"},
  };
  for (const auto& c : choices) {
    EXPECT_EQ(Decoder::decode(listing, c.texts),
              before + meta_line("txt_dat=", c.first, 3) + "\n" + meta_line("txt_dat=", c.second, 2) + "\n")
        << static_cast<int>(c.texts);
  }
}

// A copy of the decoder taken between two lines goes on as the original.
TEST(Texts, ACopyGoesOnFromWhereItWasTaken) {
  Listing l;
  l.meta("track_n=", "\x82\xB3", "さ");
  l.line(meta_line("lyric  =", "a", 9), meta_line("lyric  =", "a", 9));  // a text that may run on
  l.meta("lyric  =", "\xBB", "ｻ");
  const std::string& in = l.bytes;
  std::vector<std::string> lines;
  for (std::size_t a = 0, lf; (lf = in.find("\r\n", a)) != std::string::npos; a = lf + 2) lines.push_back(in.substr(a, lf - a));
  std::vector<char> buf(Decoder::room(200));
  const auto run = [&](Decoder& d, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) out.append(buf.data(), d.line(lines[i], true, buf.data()));
    out.append(buf.data(), d.finish(buf.data()));
    return out;
  };
  for (std::size_t at = 0; at <= lines.size(); ++at) {
    Decoder d;
    std::string before;
    for (std::size_t i = 0; i < at; ++i) before.append(buf.data(), d.line(lines[i], true, buf.data()));
    Decoder copy = d;
    EXPECT_EQ(before + run(copy, at), l.expected) << at;
  }
}

// The program's own words: Shift_JIS (CP932), and for a line that is none
// (damaged, or not a listing) the rule.
TEST(Texts, TheProgramsWords) {
  const Case cases[] = {
      {"p= 16 v=  5 \x94\xC4\x97\x70\x91\x80\x8D\xEC_1(MSB)", "p= 16 v=  5 汎用操作_1(MSB)"},
      {"\x95\x5C\x8E\xA6 \x83\x5C C:\\~", "表示 ソ C:\\~"},  // 5C as a second byte and alone
      {"\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)", "ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)"},
      {"\x87\x40\xED\x40\xFB\xFC", "①纊髙"},  // NEC row 13, NEC-selected and IBM extensions
      {"a\tb\rc", "a\tb\rc"},
      {"F\xFCr Elise", "Für Elise"},  // no CP932: read as a text
      {"\xE3\x81\x95 \xF0\x40", "ã\uFFFD• ð@"},  // no UTF-8 either: Windows-1252
  };
  for (const Case& c : cases) {
    const std::string in = c.in;
    std::string out(kMaxGrowth * in.size() + 8, '\0');
    const char* e = decode_words(reinterpret_cast<const unsigned char*>(in.data()), in.size(), Texts::automatic, out.data());
    EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(e - out.data())), c.reads) << in;
  }
}

// The fixture tests/fixtures/texts.mid holds the cases above as meta texts,
// for the checks that list every fixture (the page's among them): one track
// for each text of kTexts, then the tracks of UndecidedTextsFollowTheirTrack,
// a text cut at 1023 bytes and two texts that run on over a line feed.  It is
// built here; TROVINK_WRITE_FIXTURES=1 writes it anew.
std::string vlq(std::size_t v) {
  std::string out(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return out;
}
std::string meta(int type, const std::string& data) {
  return std::string("\0\xFF", 2) + static_cast<char>(type) + vlq(data.size()) + data;
}
std::string track(const std::string& events) {
  const std::string data = events + std::string("\0\xFF\x2F\0", 4);
  const std::size_t n = data.size();
  return "MTrk" + std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                              static_cast<char>(n)} + data;
}

struct Fixture {
  std::string file;
  std::vector<std::string> lines;  // the texts' lines as they read, in order
};

Fixture texts_fixture() {
  std::vector<std::string> tracks;
  std::vector<std::string> lines;
  const auto text = [&](std::string& events, int type, const std::string& in, const std::string& reads) {
    static const char* const labels[] = {"", "txt_dat=", "cpright=", "track_n=", "inst_nm=", "lyric  ="};
    events += meta(type, in);
    lines.push_back(meta_line(labels[type], reads, in.size(), type));
  };
  for (const Case& c : kTexts) {
    std::string events;
    text(events, 1, c.in, c.reads);
    tracks.push_back(events);
  }
  std::string lyrics;
  text(lyrics, 3, "\x82\xB3\x82\xAD\x82\xE7", "さくら");
  text(lyrics, 5, "\xBB", "ｻ");
  text(lyrics, 5, "\xB8 ", "ｸ ");
  text(lyrics, 5, "\xD7", "ﾗ");
  text(lyrics, 5, "Hi", "Hi");
  text(lyrics, 5, "\xC6\xAC", "ﾆｬ");
  tracks.push_back(lyrics);
  std::string western;
  text(western, 1, "Caf\xE9", "Café");
  text(western, 5, "\xBB", "»");
  text(western, 5, "\xC6\xAC", "Æ¬");
  tracks.push_back(western);
  std::string utf8;
  text(utf8, 1, "Caf\xC3\xA9", "Café");
  text(utf8, 5, "\xC6\xAC", "Ƭ");
  text(utf8, 5, "\xBB", "ｻ");
  tracks.push_back(utf8);
  std::string fresh;
  text(fresh, 5, "\xBB", "ｻ");
  tracks.push_back(fresh);
  std::string cut, long_text, long_reads;
  for (int i = 0; i < 750; ++i) long_text += "\x82\xA0";
  for (int i = 0; i < 511; ++i) long_reads += "あ";
  cut += meta(5, long_text);
  lines.push_back(meta_line("lyric  =", long_reads + "\uFFFD", long_text.size(), 5));
  tracks.push_back(cut);
  // Texts over two lines, decided as a whole; one ended by a NUL.
  std::string runs;
  runs += meta(1, "x\n\x82\xB3");  // x, a line feed, さ
  lines.push_back(meta_line("txt_dat=", "x", 4));
  lines.push_back("さ");
  runs += meta(1, std::string("H\xE9\n\xE8n\0\0", 7));  // Hé, a line feed, èn, NULs
  lines.push_back(meta_line("txt_dat=", "Hé", 7));
  lines.push_back("èn");
  tracks.push_back(runs);

  std::string file = "MThd" + std::string("\0\0\0\x06\0\x01\0", 7) + static_cast<char>(tracks.size()) +
                     std::string("\x01\xE0", 2);
  for (const std::string& t : tracks) file += track(t);
  return {file, lines};
}

TEST(Texts, TheFixtureHoldsTheCases) {
  const Fixture f = texts_fixture();
  const std::filesystem::path path = std::filesystem::path(TROVINK_SOURCE_DIR) / "tests" / "fixtures" / "texts.mid";
  if (const char* w = std::getenv("TROVINK_WRITE_FIXTURES"); w != nullptr && std::string(w) == "1")
    std::ofstream(path, std::ios::binary) << f.file;
  std::ifstream in(path, std::ios::binary);
  const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(committed == f.file) << path << " is not what the test builds: TROVINK_WRITE_FIXTURES=1 writes it";
  // Its listing's texts read as the cases say.
  trovink::MemorySource source(f.file);
  trovink::StringSink listing;
  trovink::list({}, "texts.mid", &source, listing);
  const std::string out = Decoder::decode(listing.text);
  std::vector<std::string> shown;
  bool after_text = false;
  for (std::size_t a = 0; a < out.size();) {
    const std::size_t lf = out.find('\n', a);
    const std::string line = out.substr(a, lf - a);
    const bool is_text = line.find(" meta t=x ") != std::string::npos && line.find("endtrack") == std::string::npos;
    if (is_text || (after_text && line.find("meta") == std::string::npos && line.find("track") == std::string::npos))
      shown.push_back(line);
    after_text = is_text;
    a = lf + 1;
  }
  EXPECT_EQ(shown, f.lines);
}

}  // namespace
}  // namespace trovink::texts
