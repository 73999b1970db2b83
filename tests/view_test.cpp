// The page's View (web/src/view.h), natively: its track list, its rows, and
// the filter's lines and marks, read out of its buffers as the worker reads
// them.
#include "view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "listing/texts.h"
#include "support.h"

namespace {

using trovink::test::hex;
using trovink::test::smf;
using trovink::web::View;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void load(View& view, const std::string& bytes) {
  char* at = view.file(bytes.size());
  std::copy(bytes.begin(), bytes.end(), at);
}

struct Row {
  std::uint32_t index, line;
  std::string text;
  std::vector<std::string> marked;  // the texts of the marks
};

std::vector<Row> rows(View& view, std::size_t first, std::size_t count, bool filtered, bool marked) {
  const std::size_t n = view.rows(first, count, filtered, marked);
  std::vector<Row> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t* r = view.row_table() + i * View::kRowFields;
    Row row{r[View::kRowIndex], r[View::kRowLine], std::string(view.row_text() + r[View::kRowText], r[View::kRowTextSize]), {}};
    const std::uint32_t* m = view.row_marks() + r[View::kRowMarks];
    for (std::uint32_t k = 0; k + 1 < r[View::kRowMarkCount]; k += 2) row.marked.push_back(row.text.substr(m[k], m[k + 1] - m[k]));
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> all_lines(View& view) {
  std::vector<std::string> lines;
  for (const Row& r : rows(view, 0, view.lines(), false, false)) lines.push_back(r.text);
  return lines;
}

class ExampleView : public ::testing::Test {
 protected:
  void SetUp() override {
    load(view, read_file(TROVINK_SOURCE_DIR "/examples/example.mid"));
    ASSERT_EQ(view.show("example.mid", {}), 0);
    lines = all_lines(view);
  }
  View view;
  std::vector<std::string> lines;
};

TEST_F(ExampleView, ListsTheFileAndTellsItsTracks) {
  ASSERT_EQ(lines.size(), view.lines());
  EXPECT_EQ(lines.front(), "filename=example.mid");
  EXPECT_EQ(lines[9], "track 0 data length=118");
  EXPECT_EQ(lines[10], "        0 meta t=x 3 l=x f track_n=trovink example") << "leading spaces are put back";
  EXPECT_EQ(view.ending().exit, 0);
  EXPECT_EQ(view.ending().inside, 0);

  ASSERT_EQ(view.tracks(), 2u);
  const char* names[] = {"trovink example", "ピアノとドラム"};
  for (std::uint32_t i = 0; i < 2; ++i) {
    const std::uint32_t* t = view.track_table() + i * View::kTrackFields;
    const std::string number(view.track_text() + t[View::kTrackNumber], t[View::kTrackNumberSize]);
    const std::string name(view.track_text() + t[View::kTrackName], t[View::kTrackNameSize]);
    EXPECT_EQ(number, std::to_string(i));
    EXPECT_EQ(name, names[i]);
    const std::uint32_t line = t[View::kTrackLine];
    const std::uint32_t count = t[View::kTrackLines];
    ASSERT_LT(line + count - 1, lines.size());
    EXPECT_EQ(lines[line].rfind("track " + number + " data length=", 0), 0u) << lines[line];
    EXPECT_EQ(lines[line + count - 1], "---------- track " + number + " end");
  }
}

TEST_F(ExampleView, RowsOfARangeStopAtTheEnd) {
  const auto tail = rows(view, lines.size() - 3, 10, false, false);
  ASSERT_EQ(tail.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tail[i].index, lines.size() - 3 + i);
    EXPECT_EQ(tail[i].line, tail[i].index);
    EXPECT_EQ(tail[i].text, lines[tail[i].line]);
  }
  EXPECT_TRUE(rows(view, lines.size(), 5, false, false).empty());
}

// The filter: ignoring case unless exact; the lines found in order, the
// filtered rows those lines with the matches marked; none for an empty
// needle or one with a line feed.
TEST_F(ExampleView, TheFilterFindsAndMarks) {
  struct Case {
    std::string needle;
    bool exact;
    std::size_t count;  // the marks of every line, here worked out by plain ASCII case folding
  };
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  for (const Case& c : std::vector<Case>{
           {"roland", false, 2},
           {"ROLAND", false, 2},
           {"ROLAND", true, 0},
           {"Roland", true, 2},
           {"さくら", false, 1},
           {"TRACK 0", false, 2},
           {"", false, 0},
           {"track\n0", false, 0},
       }) {
    SCOPED_TRACE(c.needle + (c.exact ? " (exact)" : ""));
    const std::size_t n = view.filter(c.needle, c.exact);
    ASSERT_EQ(n, view.found().size());
    const auto found = rows(view, 0, n, true, true);
    ASSERT_EQ(found.size(), n);
    std::vector<std::string> marks;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(found[i].index, i);
      EXPECT_EQ(found[i].line, view.found()[i]);
      EXPECT_EQ(found[i].text, lines[found[i].line]);
      if (i > 0) {
        EXPECT_LT(view.found()[i - 1], view.found()[i]);
      }
      EXPECT_FALSE(found[i].marked.empty());
      marks.insert(marks.end(), found[i].marked.begin(), found[i].marked.end());
    }
    EXPECT_EQ(marks.size(), c.count);
    // Every mark is the needle, and every line that holds it is found.
    for (const std::string& m : marks) EXPECT_EQ(c.exact ? m : lower(m), c.exact ? c.needle : lower(c.needle));
    std::size_t holding = 0;
    for (const std::string& l : lines)
      holding += !c.needle.empty() && (c.exact ? l : lower(l)).find(c.exact ? c.needle : lower(c.needle)) != std::string::npos;
    EXPECT_EQ(n, holding);
  }
  // Whole-listing rows, marked, show the filter's marks where they fall.
  view.filter("lyric", false);
  for (const Row& r : rows(view, 0, lines.size(), false, true)) {
    EXPECT_EQ(r.marked.size(), r.text.find("lyric") != std::string::npos ? 1u : 0u) << r.text;
  }
}

// Case folding beyond ASCII, in a text read as UTF-8 (texts 3).
TEST(View, TheFilterFoldsCaseBeyondAscii) {
  View view;
  load(view, smf({"00 ff 01 0e " + hex("Chopin: Étude") + " 00 ff 2f 00"}));
  ASSERT_EQ(view.show("song.mid", {false, 32, 3}), 0);
  ASSERT_EQ(view.filter("étude", false), 1u);
  EXPECT_EQ(rows(view, 0, 1, true, true)[0].marked, std::vector<std::string>{"Étude"});
  EXPECT_EQ(view.filter("étude", true), 0u);
  EXPECT_EQ(view.filter("Étude", true), 1u);
}

// A listing that trovink saved shows as the listing it is, and saves as it
// was listed; a cut file's ending says where it stopped.
TEST_F(ExampleView, ASavedListingAndACutFile) {
  struct StringSink : trovink::Sink {
    std::string bytes;
    bool write(const char* data, std::size_t size) override {
      bytes.append(data, size);
      return true;
    }
  } saved;
  EXPECT_EQ(view.save(saved), 0);
  EXPECT_EQ(saved.bytes.rfind("filename=example.mid\r\n", 0), 0u);
  View again;
  load(again, saved.bytes);
  again.show_listing(0, false);
  EXPECT_EQ(again.is_listing(), true);
  EXPECT_EQ(view.is_listing(), false);
  EXPECT_EQ(all_lines(again), lines);
  EXPECT_EQ(again.tracks(), 2u);

  // A file that is neither a MIDI file nor a listing is read as a listing,
  // as trovink-utf8 reads it, and shows as the decoder shows it.
  View notes;
  const std::string text = "Not a MIDI file\r\n \nfilename=\n\x82\xa0 and more";
  load(notes, text);
  EXPECT_EQ(notes.is_listing(), true);
  notes.show_listing(0, false);
  std::string shown;
  for (const std::string& l : all_lines(notes)) shown += l + "\n";
  EXPECT_EQ(shown, trovink::texts::Decoder::decode(text) + "\n");

  View cut;
  load(cut, read_file(TROVINK_SOURCE_DIR "/examples/example.mid").substr(0, 200));
  EXPECT_EQ(cut.show("cut.mid", {}), 0);
  EXPECT_EQ(cut.ending().inside, 1);
  EXPECT_EQ(cut.ending().track, 1);
  EXPECT_EQ(cut.ending().tracks, 2);
  EXPECT_EQ(cut.ending().read, 52);
  EXPECT_EQ(cut.ending().length, 109);
}

// Edits over a listing of five lines, 0 to 4: each edit's rows (a typed
// line as its text, a listing line as its number), and undo and redo back
// through them.
TEST(Edits, ReplaceInsertEraseUndoRedo) {
  trovink::web::Edits edits;
  edits.reset(5);
  const auto shown = [&edits] {
    std::string s;
    for (std::size_t r = 0; r < edits.rows(); ++r) {
      const auto row = edits.at(r);
      s += row.typed != nullptr ? *row.typed : std::to_string(row.line);
      s += ' ';
    }
    return s;
  };
  EXPECT_FALSE(edits.edited());
  struct Step {
    char kind;
    std::size_t row;
    std::string text, after;
  };
  const std::vector<Step> steps = {
      {'r', 2, "a", "0 1 a 3 4 "}, {'i', 0, "b", "b 0 1 a 3 4 "}, {'i', 6, "c", "b 0 1 a 3 4 c "},
      {'e', 4, "", "b 0 1 a 4 c "}, {'r', 3, "d", "b 0 1 d 4 c "}, {'e', 0, "", "0 1 d 4 c "},
  };
  std::vector<std::string> seen = {shown()};
  for (const Step& s : steps) {
    const bool done = s.kind == 'r' ? edits.replace(s.row, s.text) : s.kind == 'i' ? edits.insert(s.row, s.text) : edits.erase(s.row);
    ASSERT_TRUE(done) << s.after;
    EXPECT_EQ(shown(), s.after);
    seen.push_back(s.after);
  }
  EXPECT_EQ(edits.row_of(3), 3u) << "line 3 was taken out: the row after it";
  EXPECT_EQ(edits.row_of(4), 3u);
  EXPECT_FALSE(edits.replace(5, "x")) << "past the last row";
  EXPECT_FALSE(edits.insert(6, "x"));
  EXPECT_FALSE(edits.erase(5));
  for (std::size_t i = seen.size() - 1; i-- > 0;) {
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(shown(), seen[i]);
  }
  EXPECT_FALSE(edits.undo());
  EXPECT_FALSE(edits.edited());
  ASSERT_TRUE(edits.redo());
  ASSERT_TRUE(edits.redo());
  EXPECT_EQ(shown(), seen[2]);
  edits.erase(0);
  EXPECT_FALSE(edits.can_redo()) << "an edit forgets what was undone";
}

struct Bytes : trovink::Sink {
  std::string bytes;
  bool write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }
};

std::size_t row_holding(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

// Save MIDI file: unedited, the file opened byte for byte; a key edited,
// the file with that key and nothing else changed; an edit that cannot be
// rebuilt, its message with the line and column and no file.
TEST_F(ExampleView, SavesTheMidiFileWithItsEdits) {
  const std::string original = read_file(TROVINK_SOURCE_DIR "/examples/example.mid");
  Bytes same;
  EXPECT_EQ(view.save_midi(same, "example.utf8.txt"), 0);
  EXPECT_EQ(same.bytes, original);
  for (bool total : {false, true}) {
    View t;
    load(t, original);
    t.show("example.mid", {total, 16, 2});
    Bytes again;
    EXPECT_EQ(t.save_midi(again, "example.utf8.txt"), 0);
    EXPECT_EQ(again.bytes, original) << "whatever the choices shown";
  }

  const std::size_t row = row_holding(lines, "nt_on k=x3c");
  ASSERT_LT(row, lines.size());
  std::string edited = lines[row];
  edited.replace(edited.find("k=x3c"), 5, "k=x3e");
  ASSERT_TRUE(view.edit(View::kReplace, row, edited));
  EXPECT_FALSE(view.edit(View::kReplace, row, edited)) << "the same text is no edit";
  Bytes changed;
  EXPECT_EQ(view.save_midi(changed, "example.utf8.txt"), 0);
  ASSERT_EQ(changed.bytes.size(), original.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < original.size(); ++i)
    if (changed.bytes[i] != original[i]) {
      ++differ;
      EXPECT_EQ(original[i], '\x3c');
      EXPECT_EQ(changed.bytes[i], '\x3e');
    }
  EXPECT_EQ(differ, 1u);
  EXPECT_NE(view.messages().find("note"), std::string::npos) << "the note name left as it was: " << view.messages();

  edited.replace(edited.find("k=x3e"), 5, "k=xzz");
  ASSERT_TRUE(view.edit(View::kReplace, row, edited));
  Bytes refused;
  EXPECT_EQ(view.save_midi(refused, "example.utf8.txt"), 1);
  EXPECT_TRUE(refused.bytes.empty());
  EXPECT_NE(view.messages().find("trovink-midi: example.utf8.txt:" + std::to_string(row + 1) + ":"), std::string::npos)
      << view.messages();
  EXPECT_NE(view.messages().find(": error: "), std::string::npos) << view.messages();
  // In either language, from the rebuild's table: the English is what
  // trovink-midi prints.
  using trovink::rebuild::Language;
  const std::string english = view.messages();
  EXPECT_EQ(view.messages(Language::english), english);
  const std::string japanese = view.messages(Language::japanese);
  EXPECT_NE(japanese, english);
  EXPECT_EQ(japanese.rfind("trovink-midi: example.utf8.txt:" + std::to_string(row + 1) + ":", 0), 0u) << japanese;

  // Undone twice: the file opened again.
  ASSERT_TRUE(view.edit(View::kUndo, 0, ""));
  ASSERT_TRUE(view.edit(View::kUndo, 0, ""));
  Bytes back;
  EXPECT_EQ(view.save_midi(back, "example.utf8.txt"), 0);
  EXPECT_EQ(back.bytes, original);
}

// A listing opened (no original): the plain rebuild of it.
TEST_F(ExampleView, SavesTheMidiFileOfASavedListing) {
  Bytes listing;
  ASSERT_EQ(view.save(listing), 0);
  View saved;
  load(saved, listing.bytes);
  saved.show_listing(0, false);
  Bytes midi;
  EXPECT_EQ(saved.save_midi(midi, "example.txt"), 0);
  EXPECT_EQ(midi.bytes, read_file(TROVINK_SOURCE_DIR "/examples/example.mid"));
}

// The rows, the filter and the tracks follow the edits: a line put in
// shifts those after it, a line typed is found, a line taken out is not.
TEST_F(ExampleView, TheFilterAndTracksFollowTheEdits) {
  const std::size_t lyric = row_holding(lines, "lyric");
  ASSERT_TRUE(view.edit(View::kInsert, 1, "        0 meta t=x 1 l=x 5 text   =lyric"));
  ASSERT_TRUE(view.edit(View::kErase, lyric + 1, ""));
  EXPECT_EQ(view.lines(), lines.size());
  ASSERT_EQ(view.filter("LYRIC", false), 1u);
  EXPECT_EQ(view.found()[0], 1u);
  ASSERT_EQ(view.filter("track_n", false), 2u);
  EXPECT_EQ(view.found()[0], row_holding(lines, "track_n") + 1);
  ASSERT_EQ(view.tracks(), 2u);
  const std::uint32_t* t1 = view.track_table() + View::kTrackFields;
  EXPECT_EQ(t1[View::kTrackLine], row_holding(lines, "track 1 data"));
  const auto r = rows(view, 0, 3, false, false);
  EXPECT_EQ(r[1].text, "        0 meta t=x 1 l=x 5 text   =lyric");
  EXPECT_EQ(r[2].text, lines[1]);
}

// A selection by kind and channel keeps what trovink-utf8 --kind=note
// --channel=0 shows: the header, the track that holds such an event, its
// notes (a running-status line by the status in force) and its end; with a
// needle, those of them that hold it.
TEST_F(ExampleView, TheSelectionKeepsWhatTrovinkUtf8Shows) {
  trovink::web::Picked notes_of_0{1, 1, ""};
  std::vector<std::string> kept;
  for (std::size_t n = view.filter("", false, notes_of_0), i = 0; i < n; ++i) kept.push_back(lines[view.found()[i]]);
  std::vector<std::string> expected(lines.begin(), lines.begin() + 9);  // the header, to its "----------"
  const std::size_t track1 = row_holding(lines, "track 1 data");
  expected.push_back(lines[track1]);
  for (const std::string& l : lines)
    if (l.find(" ch=0 ") != std::string::npos && l.find(" k=x") != std::string::npos) expected.push_back(l);
  expected.push_back("---------- track 1 end");
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(expected.size(), 9u + 1 + 6 + 1);
  // Saved: trovink-utf8's selection= line first.
  std::string saved, want = "selection=--kind=note --channel=0\n";
  for (const std::string& l : expected) want += l + "\n";
  view.save_selection(notes_of_0, [](const char* p, std::size_t n, void* to) { static_cast<std::string*>(to)->append(p, n); },
                      &saved);
  EXPECT_EQ(saved, want);

  ASSERT_EQ(view.filter("x3c", false, notes_of_0), 2u);
  EXPECT_NE(lines[view.found()[0]].find("nt_on k=x3c"), std::string::npos);
  EXPECT_EQ(view.filter("x3c", false, {0, 1u << 9, ""}), 0u) << "no key 3c on channel 9";
  EXPECT_EQ(view.filter("", false, {0, 0, "0"}), row_holding(lines, "track 1 data")) << "the header and track 0";
  EXPECT_EQ(view.filter("", false, {}), 0u) << "no needle, no selection: nothing";
}

}  // namespace
