// --like's lean way (like.cpp): the walk of a plain file (like_walk.h) is
// where its own listing's rebuild puts each line; the lean way writes what
// the way that holds both listings whole writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "io/input.h"
#include "listing/texts.h"
#include "rebuild/like.h"
#include "rebuild/like_lines.h"
#include "rebuild/like_walk.h"
#include "rebuild/round_trip.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

std::vector<fs::path> every_file() {
  std::vector<fs::path> files;
  for (const char* dir : {"examples", "tests/fixtures", "tests/fixtures/fuzz", "fuzz/seeds", "tests/rebuild/fixtures",
                          "tests/tables"})
    for (const auto& e : fs::directory_iterator(fs::path(TROVINK_SOURCE_DIR) / dir))
      if (e.is_regular_file() && e.path().filename() != "README") files.push_back(e.path());
  return files;
}

// The walk and the rebuild agree on every plain file; a few of them are.
TEST(LikeLean, TheWalkIsWhereTheRebuildPutsEachLine) {
  int plain = 0;
  std::vector<std::string> files;
  for (const auto& f : every_file()) files.push_back(read_file(f));
  files.push_back(base());
#ifndef _WIN32
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-walk";
  fs::create_directories(dir);
  for (const int size : {3854, 40000, 400000}) {
    const fs::path file = dir / ("gen" + std::to_string(size) + ".mid");
    const std::string command = std::string("\"") + TROVINK_GENMIDI_BINARY + "\" " + std::to_string(size) + " \"" +
                                file.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    files.push_back(read_file(file));
  }
  fs::remove_all(dir);
#endif
  for (const std::string& midi : files) {
    plain += like::Walk(midi).plain();
    for (const bool total : {false, true}) EXPECT_EQ(walk_failure(midi, total), "") << (total ? " /t" : " /d");
  }
  EXPECT_GE(plain, 5);
}

}  // namespace
}  // namespace trovink::rebuild

namespace trovink::rebuild {
namespace {

struct Ran {
  Outcome outcome;
  std::string file, messages;
};
Ran lean_run(const std::string& listing, const std::string& original, const Options& options = {}) {
  Ran r;
  TrickleSource source(listing, 3);
  StringSink out, err;
  r.outcome = rebuild_like(options, "song.txt", source, original, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  return r;
}
Ran whole_run(const std::string& listing, const std::string& original, const Options& options = {}) {
  Ran r;
  StringSink out, err;
  r.outcome = rebuild_like_whole(options, "song.txt", listing, original, out, err);
  r.file = std::move(out.text);
  r.messages = std::move(err.text);
  return r;
}

// The listing's lines, each with its line end.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t lf = s.find('\n', at);
    const std::size_t e = lf == std::string::npos ? s.size() : lf + 1;
    lines.push_back(s.substr(at, e - at));
    at = e;
  }
  return lines;
}
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// The edits of the tests below: each line changed at its first digit or
// hexadecimal letter that can go up, taken out, doubled; the file's texts
// made shorter and longer.
std::vector<std::string> edits_of(const std::string& listing) {
  std::vector<std::string> edits;
  const std::vector<std::string> lines = lines_of(listing);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::vector<std::string> e = lines;
    const std::size_t at = e[k].find_first_of("012345678abcde", e[k].find_first_not_of(' '));
    if (at != std::string::npos) {
      ++e[k][at];
      edits.push_back(joined(e));
    }
    e = lines;
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(k));
    edits.push_back(joined(e));
    e = lines;
    e.insert(e.begin() + static_cast<std::ptrdiff_t>(k), lines[k]);
    edits.push_back(joined(e));
    for (const char* label : {"track_n=", "lyric  =", "marker =", "txt_dat="}) {
      const std::size_t t = lines[k].find(label);
      if (t == std::string::npos) continue;
      const std::size_t text = t + 8, end = lines[k].find_last_not_of("\r\n") + 1;
      e = lines;
      if (end > text + 1) {
        e[k] = lines[k].substr(0, end - 1) + lines[k].substr(end);
        edits.push_back(joined(e));
      }
      e[k] = lines[k].substr(0, end) + "xyz" + lines[k].substr(end);
      edits.push_back(joined(e));
    }
  }
  return edits;
}

// The lean way writes what the way that holds the listings whole writes:
// the same file, messages and outcome, for every file, unedited and with
// each edit, in both time modes, from trovink's listing, with LF line ends,
// trimmed, and from trovink-utf8's.
TEST(LikeLean, WritesWhatTheWholeWayWrites) {
  std::vector<std::string> files;
  for (const auto& f : every_file()) files.push_back(read_file(f));
  files.push_back(base());
  int compared = 0;
  for (const std::string& midi : files) {
    for (const bool total : {false, true}) {
      const std::string listing = list(midi, total);
      std::vector<std::string> forms = {listing};
      if (listing.size() < 20000) {
        for (const std::string& e : edits_of(listing)) forms.push_back(e);
      }
      std::string lf, trimmed;
      for (const std::string& l : lines_of(listing)) {
        std::string t = l;
        if (t.ends_with("\r\n")) t.erase(t.size() - 2, 1);
        lf += t;
        while (t.size() > 1 && (t[t.size() - 2] == ' ')) t.erase(t.size() - 2, 1);
        trimmed += t;
      }
      forms.push_back(lf);
      forms.push_back(trimmed);
      forms.push_back(texts::Decoder::decode(listing));
      for (const std::string& l : forms) {
        const Ran a = lean_run(l, midi), b = whole_run(l, midi);
        ++compared;
        ASSERT_EQ(a.messages, b.messages) << l;
        ASSERT_EQ(a.outcome.exit_code, b.outcome.exit_code) << l;
        ASSERT_TRUE(a.file == b.file) << l << "\n" << a.messages;
        ASSERT_EQ(a.outcome.notes, b.outcome.notes);
        ASSERT_EQ(a.outcome.size, b.outcome.size);
        ASSERT_EQ(known_exception(a.outcome), known_exception(b.outcome));
      }
    }
  }
  EXPECT_GE(compared, 1000);
}

}  // namespace
}  // namespace trovink::rebuild

namespace trovink::rebuild {
namespace {

// A line cut from a stream hashes as the same line on its own, whatever
// its tail and wherever it stands against the 8-byte words.
TEST(LikeLean, LinesHashTheSameCutFromAStreamAsAlone) {
  const std::string texts[] = {"", "a", "abcdefg", "abcdefgh", "        0 ch=0 nt_on k=x3c v=x64  C 4",
                               "lyric  =\x82\xB3\x82\xAD\x82\xE7", "0123456789abcdef0123", "text   ={@LATIN}Caf\xE9"};
  const std::string tails[] = {"", "\n", "\r\n", " \r\n", "  \r\n", "\t\r\n", "\r\r\n", " \t \n",
                               std::string(20, ' ') + "\r\n", std::string(40, ' ') + "\n", "\r"};
  for (const std::string& text : texts)
    for (const std::string& tail : tails)
      for (std::size_t lead = 0; lead < 9; ++lead) {
        const std::string line = text + tail;
        const std::string stream = std::string(lead, 'x') + "\n" + line + (tail.ends_with("\n") ? "" : "\n") + "next\n";
        like::LineSplitter splitter;
        std::vector<like::LineInfo> got;
        std::vector<std::string> bytes;
        splitter.feed(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), [&](const like::LineInfo& l) {
          got.push_back(l);
          bytes.emplace_back(reinterpret_cast<const char*>(l.p), l.size);
        });
        ASSERT_EQ(got.size(), 3u);
        const like::LineInfo alone = like::describe(reinterpret_cast<const unsigned char*>(bytes[1].data()), bytes[1].size());
        EXPECT_EQ(got[1].hash, alone.hash) << text << "|" << tail.size();
        EXPECT_EQ(got[1].tail, alone.tail);
        EXPECT_EQ(got[1].text, alone.text);
        EXPECT_EQ(got[1].high, alone.high);
        EXPECT_EQ(got[1].brace, alone.brace);
        if (text.find('{') != std::string::npos) {
          EXPECT_TRUE(alone.brace) << text;
        }
        const std::size_t t = text.size();
        EXPECT_EQ(alone.text, t);
        EXPECT_EQ(alone.hash, like::describe(reinterpret_cast<const unsigned char*>(text.data()), t).hash);
      }
}

// A block of trovink-utf8's lines copied with a CR before each line feed:
// the line that ends a word or begins one, a CR that is there already, the
// lines asked for and no more; none where they do not end or fit.
TEST(LikeLean, CrlfLinesPutACrBeforeEachLineFeed) {
  struct Case {
    std::string in;
    std::uint64_t count;
    std::size_t room;
    std::string out;  // "" where none are copied
    std::size_t used;
  };
  const Case cases[] = {
      {"ab\ncd\n", 2, 8, "ab\r\ncd\r\n", 6},
      {"ab\r\ncd\n", 2, 8, "ab\r\ncd\r\n", 7},
      {"\n\n\r\n", 3, 6, "\r\n\r\n\r\n", 4},
      {"0123456\n89abcdef\nx", 2, 64, "0123456\r\n89abcdef\r\n", 17},
      {"01234567\n", 1, 10, "01234567\r\n", 9},
      {"abc\ndef\n", 1, 64, "abc\r\n", 4},
      {"abc\ndef", 2, 64, "", 0},
      {"abc\n", 1, 4, "", 0},
      {"abc\r\n", 1, 4, "", 0},
  };
  for (const Case& c : cases) {
    std::string to(c.room, '?');
    std::size_t wrote = 0;
    const std::size_t used = like::crlf_lines(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(), c.count,
                                              reinterpret_cast<unsigned char*>(to.data()), c.room, wrote);
    EXPECT_EQ(used, c.used) << c.in;
    if (used != 0) {
      EXPECT_EQ(to.substr(0, wrote), c.out) << c.in;
    }
  }
  // Longer ones, against the rule a line at a time: lines that cross the
  // sixteen-byte steps, a CR at a step's end, room to the byte, a line cut
  // off.
  auto rule = [](const std::string& in, std::uint64_t count, std::size_t room, std::string& out) -> std::size_t {
    std::size_t at = 0;
    out.clear();
    for (; count > 0; --count) {
      const std::size_t lf = in.find('\n', at);
      if (lf == std::string::npos) return 0;
      std::string line = in.substr(at, lf - at);
      if (line.empty() || line.back() != '\r') line += '\r';
      out += line + "\n";
      at = lf + 1;
    }
    return out.size() <= room ? at : 0;
  };
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 20000; ++round) {
    std::string in(next() % 90, 'a');
    for (char& ch : in) {
      const unsigned r = next() % 20;
      ch = r == 0 ? '\n' : r == 1 ? '\r' : static_cast<char>('a' + r);
    }
    const std::uint64_t count = next() % 8;
    std::string want;
    rule(in, count, SIZE_MAX, want);
    const long shift = next() % 2 == 0 ? 0 : static_cast<long>(next() % 40) - 20;
    const std::size_t room = static_cast<std::size_t>(std::max(0L, static_cast<long>(want.size()) + shift));
    const std::size_t want_at = rule(in, count, room, want);
    std::string to(room, '?');
    std::size_t wrote = 0;
    const std::size_t used = like::crlf_lines(reinterpret_cast<const unsigned char*>(in.data()), in.size(), count,
                                              reinterpret_cast<unsigned char*>(to.data()), room, wrote);
    ASSERT_EQ(used, want_at) << testing::PrintToString(in) << " " << count << " " << room;
    if (used != 0) {
      ASSERT_EQ(to.substr(0, wrote), want) << testing::PrintToString(in);
    }
  }
}

}  // namespace
}  // namespace trovink::rebuild

namespace trovink::rebuild {
namespace {

#ifndef _WIN32
// The same on files large enough for the blocks and the runs passed over,
// with edits far apart: one line changed, taken out, put in, in a text and
// a time; several of them at once.
TEST(LikeLean, WritesWhatTheWholeWayWritesOnLargerFiles) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-lean";
  fs::create_directories(dir);
  for (const int size : {400000}) {
    const fs::path file = dir / ("gen" + std::to_string(size) + ".mid");
    const std::string command = std::string("\"") + TROVINK_GENMIDI_BINARY + "\" " + std::to_string(size) + " \"" +
                                file.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string midi = read_file(file);
    ASSERT_TRUE(like::Walk(midi).plain());
    for (const bool total : {false, true}) {
      const std::string listing = list(midi, total);
      const std::vector<std::string> lines = lines_of(listing);
      std::vector<std::string> forms = {listing};
      auto edited = [&](auto&& edit) {
        std::vector<std::string> e = lines;
        edit(e);
        forms.push_back(joined(e));
      };
      for (std::size_t k = 10; k < lines.size(); k += lines.size() / 7) {
        edited([&](std::vector<std::string>& e) { e[k].insert(e[k].find_first_not_of(' '), "1"); });
        edited([&](std::vector<std::string>& e) { e.erase(e.begin() + static_cast<std::ptrdiff_t>(k)); });
        edited([&](std::vector<std::string>& e) { e.insert(e.begin() + static_cast<std::ptrdiff_t>(k), lines[k + 1]); });
      }
      edited([&](std::vector<std::string>& e) {
        for (std::size_t k = 100; k < e.size(); k += 997) {
          const std::size_t v = e[k].find(" v=x");
          if (v != std::string::npos) e[k][v + 5] = e[k][v + 5] == '1' ? '2' : '1';
        }
      });
      edited([&](std::vector<std::string>& e) {
        for (std::string& l : e)
          if (const std::size_t t = l.find("lyric  ="); t != std::string::npos) {
            l.insert(t + 8, "x");
            break;
          }
      });
      std::string lf, trimmed;
      for (const std::string& l : lines) {
        std::string t = l;
        if (t.ends_with("\r\n")) t.erase(t.size() - 2, 1);
        lf += t;
        while (t.size() > 1 && t[t.size() - 2] == ' ') t.erase(t.size() - 2, 1);
        trimmed += t;
      }
      forms.push_back(lf);
      forms.push_back(trimmed);
      forms.push_back(texts::Decoder::decode(listing));
      for (std::size_t f = 0; f < forms.size(); ++f) {
        const Ran a = lean_run(forms[f], midi), b = whole_run(forms[f], midi);
        ASSERT_EQ(a.messages, b.messages) << size << " form " << f;
        ASSERT_EQ(a.outcome.exit_code, b.outcome.exit_code) << size << " form " << f;
        ASSERT_TRUE(a.file == b.file) << size << " form " << f << "\n" << a.messages;
        ASSERT_EQ(a.outcome.notes, b.outcome.notes);
        ASSERT_EQ(known_exception(a.outcome), known_exception(b.outcome));
      }
    }
  }
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace trovink::rebuild

namespace trovink::rebuild {
namespace {

// trovink-utf8's listing, read in a stream through like::Utf8Listing: what
// the whole way writes, for every file, every --texts choice (a test each,
// which the sanitizers' long run shares out), unedited and with each edit,
// with LF and CR LF line ends and a byte order mark.
class LikeLeanFromUtf8 : public testing::TestWithParam<texts::Texts> {};

TEST_P(LikeLeanFromUtf8, WritesWhatTheWholeWayWrites) {
  std::vector<std::string> files;
  for (const auto& f : every_file()) files.push_back(read_file(f));
  int compared = 0, streamed = 0;
  const texts::Texts which = GetParam();
  for (const std::string& midi : files) {
    for (const bool total : {false, true}) {
      const std::string listing = list(midi, total);
      {
        const std::string shown = texts::Decoder::decode(listing, which);
        if (shown == listing) continue;
        std::vector<std::string> forms = {shown};
        if (shown.size() < 20000)
          for (const std::string& e : edits_of(shown)) forms.push_back(e);
        std::string crlf;
        for (const std::string& l : lines_of(shown)) crlf += l.ends_with("\n") ? l.substr(0, l.size() - 1) + "\r\n" : l;
        forms.push_back(crlf);
        forms.push_back("\xEF\xBB\xBF" + shown);
        for (const std::string& l : forms) {
          const Ran a = lean_run(l, midi), b = whole_run(l, midi);
          ++compared;
          streamed += a.outcome.streamed;
          ASSERT_EQ(a.messages, b.messages) << l;
          ASSERT_EQ(a.outcome.exit_code, b.outcome.exit_code) << l;
          ASSERT_TRUE(a.file == b.file) << l << "\n" << a.messages;
          ASSERT_EQ(a.outcome.notes, b.outcome.notes);
          ASSERT_EQ(a.outcome.size, b.outcome.size);
          ASSERT_EQ(known_exception(a.outcome), known_exception(b.outcome));
        }
      }
    }
  }
  EXPECT_GE(compared, 200);
  EXPECT_GT(streamed, compared / 10);  // (the others: files that are not plain, --texts that the whole way does not convert)
}

INSTANTIATE_TEST_SUITE_P(Texts, LikeLeanFromUtf8,
                         testing::Values(texts::Texts::automatic, texts::Texts::japanese, texts::Texts::western,
                                         texts::Texts::utf8),
                         [](const testing::TestParamInfo<texts::Texts>& i) {
                           switch (i.param) {
                             case texts::Texts::automatic: return std::string("automatic");
                             case texts::Texts::japanese: return std::string("japanese");
                             case texts::Texts::western: return std::string("western");
                             default: return std::string("utf8");
                           }
                         });

// An original that the walk does not read (a text's bytes after its NUL,
// a redundant byte in a delta time, bytes after the last track, a lyric in
// Shift_JIS beside them) comes back from its unedited listings, trovink's
// and trovink-utf8's, with no listing held whole; edited, it goes the way
// that does, as before.
TEST(LikeLean, AnOriginalThatIsNotPlainComesBackUneditedInTheStream) {
  using namespace trovink::test;
  auto meta = [](int type, const std::string& text) {
    return std::string("\x00\xFF", 2) + static_cast<char>(type) + vlq(text.size()) + text;
  };
  std::string notes;
  for (int i = 0; i < 300; ++i)
    notes += meta(5, sjis("\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89")) + vlq(60) + "\x90" + static_cast<char>(48 + i % 24) +
             "\x50" + vlq(120) + "\x80" + static_cast<char>(48 + i % 24) + "\x40";  // さくら
  const std::string end = meta(0x2F, "");
  const std::string files[] = {
      smf_file({track_chunk(meta(1, std::string("ab\0cd", 5)) + notes + end)}),
      smf_file({track_chunk(std::string("\x80\x00\x90\x3C\x40", 5) + notes + end)}),
      smf_file({track_chunk(notes + end)}) + std::string("\0\0\x01z", 4),
  };
  for (const std::string& midi : files) {
    ASSERT_FALSE(like::Walk(midi).plain());
    for (const bool total : {false, true}) {
      const std::string listing = list(midi, total);
      const std::string shown = texts::Decoder::decode(listing);
      ASSERT_NE(shown, listing);
      for (const std::string& form : {listing, shown}) {
        const Ran a = lean_run(form, midi);
        EXPECT_TRUE(a.outcome.streamed) << form;
        EXPECT_TRUE(a.file == midi) << a.messages;
        EXPECT_EQ(a.messages, "");
        // A key changed: the whole way's file.
        std::vector<std::string> lines = lines_of(form);
        const auto at = std::find_if(lines.begin() + 20, lines.end(),
                                     [](const std::string& l) { return l.find(" nt_on k=x") != std::string::npos; });
        ASSERT_NE(at, lines.end());
        (*at)[at->find(" k=x") + 5] ^= 1;
        const std::string edited = joined(lines);
        const Ran e = lean_run(edited, midi), w = whole_run(edited, midi);
        EXPECT_FALSE(e.outcome.streamed);
        EXPECT_EQ(e.messages, w.messages);
        EXPECT_TRUE(e.file == w.file);
        EXPECT_NE(e.file, midi);
      }
    }
  }
}

}  // namespace
}  // namespace trovink::rebuild

namespace trovink::rebuild {
namespace {

#ifndef _WIN32
// The recipe of doc/rebuild.md, `trovink-utf8 song.mid > song.txt`, edit,
// `trovink-midi --like song.mid song.txt new.mid`, reads the listing in a
// stream: unedited, and with the edits of an editor's (a key, a lyric in
// Japanese and one in a western language, a line taken out and one put in,
// a text made shorter, trailing spaces trimmed, the line ends made CR LF),
// each alone and all at once, it writes what the whole way writes.
TEST(LikeLean, TheRecipeOnTrovinkUtf8sListingTakesTheStream) {
  const fs::path dir = fs::temp_directory_path() / "trovink-midi-test-recipe";
  fs::create_directories(dir);
  const fs::path file = dir / "gen.mid";
  const std::string command =
      std::string("\"") + TROVINK_GENMIDI_BINARY + "\" 100000 \"" + file.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string generated = read_file(file);
  fs::remove_all(dir);
  // A song of lyrics in Shift_JIS and texts in Windows-1252 between its notes.
  using namespace trovink::test;
  auto meta = [](int type, const std::string& text) {
    return std::string("\x00\xFF", 2) + static_cast<char>(type) + vlq(text.size()) + text;
  };
  std::string jp = meta(3, sjis("\xE3\x81\x86\xE3\x81\x9F")), we = meta(3, "Voix");  // うた
  for (int i = 0; i < 200; ++i) {
    const std::string on = vlq(static_cast<unsigned long>(60 + i % 7)) + "\x90" + static_cast<char>(48 + i % 24) + "\x50";
    const std::string off = vlq(120) + "\x80" + static_cast<char>(48 + i % 24) + "\x40";
    jp += meta(5, sjis(i % 2 == 0 ? "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89" : "\xE7\xA9\xBA")) + on + off;  // さくら, 空
    we += meta(1, i % 2 == 0 ? "Caf\xE9" : "Cr\xE8" "me br\xFB" "l\xE9" "e") + on + off;
  }
  const std::string texts = smf_file({track_chunk(jp + meta(0x2F, "")), track_chunk(we + meta(0x2F, ""))});
  for (const std::string& midi : {texts, generated}) {
    ASSERT_TRUE(like::Walk(midi).plain());
    const std::string shown = texts::Decoder::decode(list(midi, false));
    const std::vector<std::string> lines = lines_of(shown);
    // The edits stand apart: the lyric's first, the note's a third in,
    // the western text's after it.
    auto find = [&](std::size_t from, auto&& fits) {
      for (std::size_t k = from; k < lines.size(); ++k)
        if (fits(lines[k])) return k;
      return std::size_t{0};
    };
    auto high = [](const std::string& l) {
      for (const char c : l)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
      return false;
    };
    using Edit = std::function<void(std::vector<std::string>&)>;
    const std::size_t third = lines.size() / 3;
    const std::size_t note = find(third, [](const std::string& l) { return l.find(" nt_on k=x") != std::string::npos; });
    const std::size_t text = find(1, [&](const std::string& l) { return l.find(" lyric  =") != std::string::npos && high(l); });
    const std::size_t western = find(note + 10, [](const std::string& l) { return l.find("=Caf\xC3\xA9") != std::string::npos; });
    ASSERT_NE(note, 0u);
    ASSERT_NE(text, 0u);
    const std::vector<Edit> edits = {
        [&](auto& e) { std::swap(e[text], e[text + 1]); },  // a lyric moved past the line after it
        [&](auto& e) {  // a lyric moved a few lines down
          const std::string l = e[text];
          e.erase(e.begin() + static_cast<std::ptrdiff_t>(text));
          e.insert(e.begin() + static_cast<std::ptrdiff_t>(text + 5), l);
        },
        [&](auto& e) { e.insert(e.begin() + static_cast<std::ptrdiff_t>(text), e[text]); },  // a lyric put in twice
        [&](auto& e) { e[note][e[note].find(" k=x") + 5] ^= 1; },
        [&](auto& e) { e[text] = e[text].substr(0, e[text].find('=') + 1) + "\xE3\x81\xAF\xE3\x82\x8B\n"; },  // はる
        [&](auto& e) {
          if (western != 0) e[western] = e[western].substr(0, e[western].find('=') + 1) + "Cr\xC3\xA8me\n";  // Crème
        },
        [&](auto& e) { e.erase(e.begin() + static_cast<std::ptrdiff_t>(note + 3)); },
        [&](auto& e) {
          std::string l = lines[note];
          l[l.find(" k=x") + 6] ^= 1;
          e.insert(e.begin() + static_cast<std::ptrdiff_t>(note + 1), l);
        },
        [&](auto& e) {
          const std::size_t end = e[text].size() - 1;
          std::size_t cut = end - 1;
          while ((static_cast<unsigned char>(e[text][cut]) & 0xC0) == 0x80) --cut;
          e[text].erase(cut, end - cut);
        },
        [&](auto& e) {
          for (std::string& l : e)
            while (l.size() > 1 && l[l.size() - 2] == ' ') l.erase(l.size() - 2, 1);
        },
        [&](auto& e) {
          for (std::string& l : e) l.insert(l.size() - 1, 1, '\r');
        },
    };
    std::vector<std::string> forms = {shown, "\xEF\xBB\xBF" + shown};
    // A character that the lyric's Shift_JIS can't hold: the error, and
    // nothing written.
    {
      std::vector<std::string> e = lines;
      e[text].insert(e[text].size() - 1, "\xC3\xA9");  // é
      forms.push_back(joined(e));
    }
    std::vector<std::string> all = lines;
    for (std::size_t i = edits.size(); i-- > 0;) {
      std::vector<std::string> e = lines;
      edits[i](e);
      forms.push_back(joined(e));
      edits[i](all);
    }
    forms.push_back(joined(all));
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const Ran a = lean_run(forms[f], midi), b = whole_run(forms[f], midi);
      EXPECT_TRUE(a.outcome.streamed) << "form " << f << "\n" << a.messages;
      ASSERT_EQ(a.messages, b.messages) << "form " << f;
      ASSERT_EQ(a.outcome.exit_code, b.outcome.exit_code) << "form " << f;
      ASSERT_TRUE(a.file == b.file) << "form " << f << "\n" << a.messages;
      ASSERT_EQ(a.outcome.notes, b.outcome.notes);
      if (f == 2) {
        EXPECT_EQ(a.outcome.exit_code, 1);
        EXPECT_NE(a.messages.find("U+00E9 can't be written in Shift_JIS"), std::string::npos) << a.messages;
        EXPECT_EQ(a.file, "");
      }
    }
    // The edits that move lines, on trovink's own listing too.
    const std::vector<std::string> raw = lines_of(list(midi, false));
    ASSERT_EQ(raw.size(), lines.size());
    for (const std::size_t i : {0, 1, 2, 3, 6, 7, 9}) {
      std::vector<std::string> e = raw;
      edits[i](e);
      const std::string form = joined(e);
      const Ran a = lean_run(form, midi), b = whole_run(form, midi);
      EXPECT_TRUE(a.outcome.streamed) << "edit " << i << "\n" << a.messages;
      ASSERT_EQ(a.messages, b.messages) << "edit " << i;
      ASSERT_TRUE(a.file == b.file) << "edit " << i;
    }
  }
}
#endif

}  // namespace
}  // namespace trovink::rebuild
