// The page's View (web/src/view.h), natively: its track list, its rows, and
// the filter's lines and marks, read out of its buffers as the worker reads
// them.
#include "view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "listing/texts.h"
#include "support.h"
#include "rebuild/from_utf8.h"
#include "utf8/filter.h"

namespace {

using trovink::test::hex;
using trovink::test::smf;
using trovink::test::vlq;
using trovink::web::Picture;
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


// Each track's notes as --summary=json counts them ("notes" before a
// track's "channels").
std::vector<std::size_t> summary_notes(const std::string& json) {
  std::vector<std::size_t> notes;
  const std::regex note(R"("notes":(\d+),"channels")");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), note); it != std::sregex_iterator(); ++it)
    notes.push_back(std::stoul((*it)[1]));
  return notes;
}

std::vector<std::size_t> picture_notes(const View& view) {
  std::vector<std::size_t> notes;
  for (const Picture::Track& t : view.drawn().tracks()) notes.push_back(t.notes.size());
  return notes;
}

// The picture of example.mid: its tracks with their names and notes (as
// many as the summary counts), each note at its key and ticks with the row
// of its note-on; the lanes' points at their rows.
TEST_F(ExampleView, ThePictureHoldsEachTracksNotesAndTheLanesPoints) {
  ASSERT_EQ(view.picture(), 2u);
  const Picture& p = view.drawn();
  EXPECT_EQ(picture_notes(view), summary_notes(view.summary()));
  EXPECT_EQ(p.tracks()[0].name, "trovink example");
  EXPECT_EQ(p.tracks()[1].name, "ピアノとドラム");
  EXPECT_EQ(p.tracks()[1].number, "1");
  EXPECT_EQ(p.tracks()[1].row, row_holding(lines, "track 1 data"));
  EXPECT_EQ(p.last_tick(), 1920);
  EXPECT_EQ(p.lowest_bpm(), 120);
  EXPECT_EQ(p.highest_bpm(), 120);
  const auto& notes = p.tracks()[1].notes;
  ASSERT_EQ(notes.size(), 5u);
  struct Expected {
    const char* line;
    int key, channel;
  };
  const Expected expected[] = {{"nt_on k=x3c", 0x3c, 0}, {"----- k=x40 v=x64", 0x40, 0}, {"----- k=x43 v=x64", 0x43, 0},
                               {"ch=9 nt_on k=x24 v=x64", 0x24, 9}, {"ch=9 ----- k=x2a v=x50", 0x2a, 9}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].line);
    EXPECT_EQ(notes[i].row, row_holding(lines, expected[i].line));
    EXPECT_EQ(notes[i].key, expected[i].key);
    EXPECT_EQ(notes[i].channel, expected[i].channel);
    EXPECT_EQ(notes[i].start, 0);
    EXPECT_EQ(notes[i].end, 960);
  }
  EXPECT_EQ(p.tracks()[1].lowest, 0x24);
  EXPECT_EQ(p.tracks()[1].highest, 0x43);
  const auto rows = [&](Picture::PointLane lane) {
    std::vector<std::uint32_t> r;
    for (const Picture::Point& x : p.points(lane)) r.push_back(x.row);
    return r;
  };
  EXPECT_EQ(rows(Picture::kMarkers), std::vector<std::uint32_t>{static_cast<std::uint32_t>(row_holding(lines, "marker ="))});
  EXPECT_EQ(rows(Picture::kLyrics), std::vector<std::uint32_t>{static_cast<std::uint32_t>(row_holding(lines, "lyric  ="))});
  EXPECT_EQ(p.points(Picture::kLyrics)[0].tick, 1920);
  EXPECT_EQ(rows(Picture::kSignatures), std::vector<std::uint32_t>{static_cast<std::uint32_t>(row_holding(lines, "beat   ="))});
  EXPECT_EQ(p.points(Picture::kSignatures)[0].value, 4 * 256 + 2);
  EXPECT_EQ(p.points(Picture::kExclusive).size(), 5u);
}

// A frame of example.mid, 2000 ticks in 100 columns: the notes' cells, the
// points' columns and texts, the tempo, and the bars, beats and seconds.
TEST_F(ExampleView, AFrameDrawsTheNotesPointsTempoAndRulers) {
  view.picture();
  const std::uint32_t* table = view.frame(0, 2000, 100, 20);
  const Picture& p = view.drawn();
  ASSERT_EQ(table[View::kFrameWidth], 100u);
  ASSERT_EQ(table[View::kFrameGridSize], 100u * 32) << "track 0 has no note, track 1 keys 24 to 43 (hexadecimal)";
  const std::uint8_t* grid = p.grid().data() + table[View::kFrameFields + 1];
  for (const auto& [key, channel] : {std::pair{0x3c, 1}, {0x40, 1}, {0x43, 1}, {0x24, 10}, {0x2a, 10}}) {
    const std::uint8_t* row = grid + (0x43 - key) * 100;
    EXPECT_EQ(row[0], 0x40 | channel) << key << ": it begins in column 0";
    for (int c = 1; c < 48; ++c) EXPECT_EQ(row[c], channel) << key << ", column " << c;
    EXPECT_EQ(row[48], 0) << key << ": it ends at tick 960, column 48";
  }
  EXPECT_EQ(std::count(grid, grid + 3200, 0), 3200 - 5 * 48);

  struct Drawn {
    std::uint32_t lane, column, count;
    std::string text;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> drawn;
  const auto& points = p.drawn_points();
  ASSERT_EQ(table[View::kFramePoints] * Picture::kPointFields, points.size());
  for (std::size_t i = 0; i < points.size(); i += Picture::kPointFields) {
    drawn.push_back({points[i + Picture::kPointLane], points[i + Picture::kPointColumn], points[i + Picture::kPointCount],
                     p.text().substr(points[i + Picture::kPointText], points[i + Picture::kPointTextSize])});
    EXPECT_EQ(lines[points[i + Picture::kPointRow]].find(drawn.back().lane == Picture::kSignatures ? "beat" : drawn.back().text) !=
                  std::string::npos,
              true)
        << drawn.back().text;
  }
  EXPECT_EQ(drawn, (std::vector<Drawn>{{Picture::kSignatures, 0, 1, "4/4"},
                                       {Picture::kMarkers, 0, 1, "はじまり"},
                                       {Picture::kLyrics, 96, 1, "さくら"},
                                       {Picture::kExclusive, 0, 5, "univ:non-realtime GM on"}}));

  ASSERT_EQ(p.tempo().size(), 200u);
  EXPECT_EQ(p.tempo()[0], 120.0f);
  EXPECT_EQ(p.tempo()[2 * 96 + 1], 120.0f);
  EXPECT_TRUE(std::isnan(p.tempo()[2 * 97])) << "after the song's last tick";

  std::vector<std::pair<double, std::string>> marks[3];
  for (std::size_t i = 0; i < p.marks().size(); i += Picture::kMarkFields) {
    const auto* m = p.marks().data() + i;
    marks[static_cast<std::size_t>(m[Picture::kMarkKind])].emplace_back(
        m[Picture::kMarkTick], p.text().substr(static_cast<std::size_t>(m[Picture::kMarkText]), static_cast<std::size_t>(m[Picture::kMarkTextSize])));
  }
  using Marks = std::vector<std::pair<double, std::string>>;
  EXPECT_EQ(marks[Picture::kBar], (Marks{{0, "1"}, {1920, "2"}}));
  EXPECT_EQ(marks[Picture::kBeat], (Marks{{480, ""}, {960, ""}, {1440, ""}}));
  EXPECT_EQ(marks[Picture::kClock], (Marks{{0, "0:00.0"}, {480, "0:00.5"}, {960, "0:01.0"}, {1440, "0:01.5"}, {1920, "0:02.0"}}))
      << "120 BPM: a beat is half a second";

  // Zoomed out, labels far enough apart: every second bar, and no beats.
  view.frame(0, 40 * 1920, 100, 5);
  std::size_t bars = 0, beats = 0;
  for (std::size_t i = 0; i < p.marks().size(); i += Picture::kMarkFields) {
    bars += p.marks()[i] == static_cast<double>(Picture::kBar);
    beats += p.marks()[i] == static_cast<double>(Picture::kBeat);
  }
  EXPECT_EQ(bars, 20u) << "bars 1, 3, 5, ... 39";
  EXPECT_EQ(beats, 0u);
}

// Where a row stands, and which note is at a place: the link between the
// listing and the picture both ways.
TEST_F(ExampleView, ARowsPlaceAndTheNoteAtAPlace) {
  view.picture();
  const auto at = [&](const char* text) { return row_holding(lines, text); };
  struct Case {
    std::size_t row;
    double tick, track, key, end;
  };
  for (const Case& c : std::vector<Case>{
           {at("nt_on k=x3c"), 0, 1, 0x3c, 960},
           {at("----- k=x2a v=x50"), 0, 1, 0x2a, 960},
           {at("c_prs"), 480, 1, -1, -1},
           {at("n_off k=x3c"), 960, 1, -1, -1},
           {at("lyric  ="), 1920, 0, -1, -1},
           {at("track 1 data"), 0, 1, -1, -1},
           {at("---------- track 0 end"), 1920, 0, -1, -1},
           {0, -1, -1, -1, -1},
           {lines.size(), -1, -1, -1, -1},
       }) {
    SCOPED_TRACE(c.row < lines.size() ? lines[c.row] : "past the end");
    const Picture::Place& place = view.place(c.row);
    EXPECT_EQ(place.tick, c.tick);
    EXPECT_EQ(place.track, c.track);
    EXPECT_EQ(place.key, c.key);
    EXPECT_EQ(place.end, c.end);
  }
  EXPECT_EQ(view.pick(1, 100, 200, 150, 58, 62, 60), static_cast<std::int64_t>(at("nt_on k=x3c")));
  EXPECT_EQ(view.pick(1, 100, 200, 150, 58, 70, 65), static_cast<std::int64_t>(at("----- k=x40 v=x64"))) << "the nearest key";
  EXPECT_EQ(view.pick(1, 1000, 1900, 1500, 0, 127, 60), -1) << "none sounds there";
  EXPECT_EQ(view.pick(0, 0, 1920, 100, 0, 127, 60), -1) << "track 0 has no note";
  EXPECT_EQ(view.pick(5, 0, 1920, 100, 0, 127, 60), -1);
}

// The picture and the summary follow the edits: a note put in, a note
// taken out, both undone; a line the rebuild refuses gives the summary its
// error.
TEST_F(ExampleView, ThePictureAndTheSummaryFollowTheEdits) {
  const std::size_t drum = row_holding(lines, "ch=9 ----- k=x2a v=x50");
  const auto counts = [&] {
    view.picture();
    return std::pair{picture_notes(view), summary_notes(view.summary("example.utf8.txt"))};
  };
  using Counts = std::pair<std::vector<std::size_t>, std::vector<std::size_t>>;
  EXPECT_EQ(counts(), (Counts{{0, 5}, {0, 5}}));
  ASSERT_TRUE(view.edit(View::kInsert, drum + 1, "        0 ch=0 nt_on k=x48 v=x64"));
  EXPECT_EQ(counts(), (Counts{{0, 6}, {0, 6}}));
  const Picture::Note& put = view.drawn().tracks()[1].notes[5];
  EXPECT_EQ(put.row, drum + 1);
  EXPECT_EQ(put.key, 0x48);
  EXPECT_EQ(put.end, 960) << "never ended: to the track's last event";
  ASSERT_TRUE(view.edit(View::kErase, drum, ""));
  EXPECT_EQ(counts(), (Counts{{0, 5}, {0, 5}}));
  EXPECT_EQ(view.drawn().tracks()[1].notes[4].key, 0x48);
  ASSERT_TRUE(view.edit(View::kUndo, 0, ""));
  EXPECT_EQ(counts(), (Counts{{0, 6}, {0, 6}}));
  ASSERT_TRUE(view.edit(View::kUndo, 0, ""));
  EXPECT_EQ(counts(), (Counts{{0, 5}, {0, 5}}));
  ASSERT_TRUE(view.edit(View::kReplace, drum, "        0 ch=9 ----- k=xzz v=x50"));
  EXPECT_NE(view.summary("example.utf8.txt").find("\"error\":\"trovink-midi: example.utf8.txt:" + std::to_string(drum + 1) + ":"),
            std::string::npos)
      << view.summary("example.utf8.txt");
}

// A song of many notes: its zoomed-out frames come from the overview, and
// show what each note's own columns would (here the columns of a bucket
// and of two); nearer frames from the notes themselves.
TEST(ViewPicture, TheOverviewDrawsWhatTheNotesWould) {
  struct Note {
    std::int64_t start, end;
    int key;
  };
  std::vector<Note> notes;
  std::string track;
  std::int64_t tick = 0;
  for (std::size_t i = 0; i < Picture::kOverviewNotes + 100; ++i) {
    const std::int64_t gap = static_cast<std::int64_t>(i * 7 % 5), length = 1 + static_cast<std::int64_t>(i * 13 % 40);
    const int key = 40 + static_cast<int>(i % 24);
    track += vlq(static_cast<unsigned long>(gap)) + "\x90" + static_cast<char>(key) + "\x64" + vlq(static_cast<unsigned long>(length)) +
             "\x80" + static_cast<char>(key) + "\x40";
    notes.push_back({tick + gap, tick + gap + length, key});
    tick += gap + length;
  }
  track += std::string("\x00\xff\x2f\x00", 4);
  View view;
  load(view, smf({hex(track)}));
  ASSERT_EQ(view.show("many.mid", {}), 0);
  view.picture();
  const Picture& p = view.drawn();
  ASSERT_EQ(p.tracks()[0].notes.size(), notes.size());
  const std::int64_t bucket = p.overview_ticks();
  ASSERT_GT(bucket, 1);
  // Each frame's grid as each note's own columns make it: a row a key, or
  // (5 rows at most) the keys of a row together.
  for (const std::uint32_t rows : {0u, 5u})
    for (const std::int64_t per_column : {bucket / 2, bucket, 2 * bucket}) {
      SCOPED_TRACE(std::to_string(per_column) + " ticks a column, rows " + std::to_string(rows));
      const std::uint32_t width = 700;
      const std::int64_t from = 3 * per_column;
      view.frame(static_cast<double>(from), static_cast<double>(from + per_column * width), width, 50, rows);
      const std::size_t grid_rows = rows == 0 ? 24 : rows;
      std::vector<std::uint8_t> expected(grid_rows * width, 0);
      for (const Note& n : notes) {
        const std::int64_t c0 = (n.start - from) / per_column, c1 = (n.end - from + per_column - 1) / per_column - 1;
        if (n.end <= from || c0 >= width) continue;
        std::uint8_t* row = expected.data() + static_cast<std::size_t>(63 - n.key) * grid_rows / 24 * width;
        for (std::int64_t c = std::max<std::int64_t>(c0, 0); c <= std::min<std::int64_t>(c1, width - 1); ++c) row[c] |= 1;
        if (n.start >= from) row[c0] |= 0x40;
      }
      EXPECT_EQ(p.grid(), expected);
    }
}

// The marks of the last frame, by kind: each one's tick and label.
std::vector<std::pair<double, std::string>> marks_of(const Picture& p, Picture::MarkKind kind) {
  std::vector<std::pair<double, std::string>> out;
  for (std::size_t i = 0; i < p.marks().size(); i += Picture::kMarkFields) {
    const auto* m = p.marks().data() + i;
    if (m[Picture::kMarkKind] == static_cast<double>(kind))
      out.emplace_back(m[Picture::kMarkTick], p.text().substr(static_cast<std::size_t>(m[Picture::kMarkText]),
                                                              static_cast<std::size_t>(m[Picture::kMarkTextSize])));
  }
  return out;
}

// The texts of the points of a lane in the last frame.
std::vector<std::string> point_texts(const Picture& p, Picture::PointLane lane) {
  std::vector<std::string> out;
  const auto& d = p.drawn_points();
  for (std::size_t i = 0; i < d.size(); i += Picture::kPointFields)
    if (d[i + Picture::kPointLane] == lane) out.push_back(p.text().substr(d[i + Picture::kPointText], d[i + Picture::kPointTextSize]));
  return out;
}

// tests/fixtures/format2.mid: track 0 at 120 BPM in 4/4 and D major, track 1
// at 60 BPM in 3/4 and B minor, then E flat major at tick 2880.  The rulers,
// the tempo and the signatures shown are those of the ruler track's own
// time line; the notes stand at each track's own ticks.
TEST(ViewPicture, AFormat2RulerFollowsItsTracksOwnTimeLine) {
  View view;
  load(view, read_file(TROVINK_SOURCE_DIR "/tests/fixtures/format2.mid"));
  ASSERT_EQ(view.show("format2.mid", {}), 0);
  ASSERT_EQ(view.picture(), 2u);
  const Picture& p = view.drawn();
  EXPECT_EQ(view.picture_table()[View::kPicturePerTrack], 1);
  EXPECT_EQ(p.lowest_bpm(), 60) << "the slowest of both time lines";
  EXPECT_EQ(p.highest_bpm(), 120);
  ASSERT_EQ(p.tracks()[1].notes.size(), 2u);
  EXPECT_EQ(p.tracks()[1].notes[1].start, 1440);

  using Marks = std::vector<std::pair<double, std::string>>;
  struct Case {
    std::size_t ruler, drawn;  // asked, and drawn
    Marks bars;
    std::pair<double, std::string> clock;  // the second clock mark
    float bpm;
    std::vector<std::string> signatures, keys;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, {{0, "1"}, {1920, "2"}}, {480, "0:00.5"}, 120, {"4/4"}, {"D major"}},
           {1, 1, {{0, "1"}, {1440, "2"}, {2880, "3"}}, {480, "0:01"}, 60, {"3/4"}, {"B minor", "Eb major"}},
           {7, 0, {{0, "1"}, {1920, "2"}}, {480, "0:00.5"}, 120, {"4/4"}, {"D major"}},
       }) {
    SCOPED_TRACE("ruler " + std::to_string(c.ruler));
    view.frame(0, 3840, 96, 10, 0, c.ruler);
    EXPECT_EQ(p.ruler(), c.drawn);
    EXPECT_EQ(marks_of(p, Picture::kBar), c.bars);
    const Marks clock = marks_of(p, Picture::kClock);
    ASSERT_GE(clock.size(), 2u);
    EXPECT_EQ(clock[1], c.clock);
    EXPECT_EQ(p.tempo()[0], c.bpm);
    EXPECT_EQ(point_texts(p, Picture::kSignatures), c.signatures);
    EXPECT_EQ(point_texts(p, Picture::kKeys), c.keys);
  }

  // A note told by its own track's time: A 4 of track 1 at tick 1440, bar 2
  // of 3/4 at 60 BPM, a second long.
  const double* note = view.note(1, 1400, 1500, 1450, 68, 70, 69);
  EXPECT_EQ(note[View::kNoteKey], 0x45);
  EXPECT_EQ(note[View::kNoteChannel], 1);
  EXPECT_EQ(note[View::kNoteVelocity], 0x46);
  EXPECT_EQ(note[View::kNoteStart], 1440);
  EXPECT_EQ(note[View::kNoteEnd], 1920);
  EXPECT_EQ(note[View::kNoteMs], 1000);
  EXPECT_STREQ(view.note_text(), "A 4\t2:01:000\t0:00:03.000");
  // Track 0's E 4 at tick 960: a second in at 120 BPM, half a second long.
  EXPECT_EQ(view.note(0, 1000, 1100, 1050, 0, 127, 60)[View::kNoteMs], 500);
  EXPECT_STREQ(view.note_text(), "E 4\t1:03:000\t0:00:01.000");
}

// Elsewhere one time line rules every track, whatever the ruler; a key
// signature is named as the summary names it, and a note's tip tells it.
TEST(ViewPicture, OneTimeLineForAllAndANotesTip) {
  View view;
  load(view, smf({"00ff59020000" "00ff5902fb01" "00903c64" "8360803c00" "00ff2f00", "00ff2f00"}));
  ASSERT_EQ(view.show("keys.mid", {}), 0);
  view.picture();
  const Picture& p = view.drawn();
  view.frame(0, 1000, 50, 10, 0, 1);
  EXPECT_EQ(p.ruler(), 0u);
  EXPECT_EQ(point_texts(p, Picture::kKeys), std::vector<std::string>{"C major"}) << "two at one tick: the first drawn";
  view.frame(0, 1000, 50, 10, 0, 0);
  ASSERT_EQ(p.drawn_points().size(), Picture::kPointFields);
  EXPECT_EQ(p.drawn_points()[Picture::kPointCount], 2u);
  EXPECT_EQ(p.points(Picture::kKeys)[1].value, -5 * 256 + 1) << "five flats, minor: Bb minor";
  const double* note = view.note(0, 0, 10, 5, 59, 61, 60);
  EXPECT_EQ(note[View::kNoteRow], static_cast<double>(row_holding(all_lines(view), "nt_on k=x3c")));
  EXPECT_EQ(note[View::kNoteMs], 500);
  EXPECT_STREQ(view.note_text(), "C 4\t1:01:000\t0:00:00.000");
  EXPECT_EQ(view.note(0, 900, 1000, 950, 0, 127, 60)[View::kNoteRow], -1);
  EXPECT_STREQ(view.note_text(), "");
}

}  // namespace

namespace time_columns {

// trovink-utf8 in-process over one file held in memory, named `name`.
std::string utf8_of(const std::string& bytes, const std::string& name, std::vector<std::string> options) {
  struct OneFile final : trovink::utf8::Files {
    const std::string& bytes;
    explicit OneFile(const std::string& b) : bytes(b) {}
    std::unique_ptr<trovink::Source> open(const std::string&, std::string&) override {
      return std::make_unique<trovink::MemorySource>(bytes);
    }
    std::string listed_name(const std::string& n) const override { return n; }
    bool rereadable(const std::string&) const override { return true; }
  } files(bytes);
  std::vector<const char*> argv{"trovink-utf8"};
  for (const std::string& o : options) argv.push_back(o.c_str());
  argv.push_back(name.c_str());
  Bytes out, err;
  trovink::utf8::run(static_cast<int>(argv.size()), argv.data(), files, out, err);
  return out.bytes;
}

// The rows asked for as the page asks (windows, and one row at a time
// backwards): each its columns, then its text, a line feed after it.
std::string shown_with_columns(View& view, bool filtered) {
  const std::size_t total = filtered ? view.found().size() : view.lines();
  std::vector<std::string> texts(total);
  const auto take = [&](std::size_t first, std::size_t count) {
    const std::size_t n = view.rows(first, count, filtered, false);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t* r = view.row_table() + i * View::kRowFields;
      texts[r[View::kRowIndex]] = std::string(view.row_text() + r[View::kRowColumns], r[View::kRowColumnsSize]) +
                                  std::string(view.row_text() + r[View::kRowText], r[View::kRowTextSize]);
    }
  };
  for (std::size_t at = total / 2; at < total; at += 7) take(at, 7);
  for (std::size_t at = total / 2; at-- > 0;) take(at, 1);
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
}

std::string saved_shown(View& view) {
  std::string text;
  view.save_shown([&text](const char* p, std::size_t n) { text.append(p, n); });
  return text;
}

// The columns of bars and clock time beside the rows, and in both saves
// of the text, are trovink-utf8's --bars and --clock, each alone and both,
// in delta and total time, over example.mid, a file of tempo and
// signature changes (a text over two lines among its events) and one of
// ten thousand lines (rows read on from the states kept every 1,024
// lines); so is a selection's.
TEST(ViewColumns, AreTrovinkUtf8sBarsAndClock) {
  for (const char* file : {"examples/example.mid", "tests/fixtures/tempo.mid", "tests/tables/tables.mid"}) {
    const std::string bytes = read_file(std::string(TROVINK_SOURCE_DIR "/") + file);
    for (const bool total : {false, true}) {
      View view;
      load(view, bytes);
      ASSERT_EQ(view.show("song.mid", {total, 32, 0}), 0);
      const std::string plain = saved_shown(view);
      for (const auto& [bars, clock] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(file) + (total ? " /t" : "") + (bars ? " --bars" : "") + (clock ? " --clock" : ""));
        std::vector<std::string> options;
        if (bars) options.push_back("--bars");
        if (clock) options.push_back("--clock");
        if (total) options.push_back("/t");
        view.set_columns(bars, clock);
        const std::string expected = utf8_of(bytes, "song.mid", options);
        ASSERT_NE(expected.find(clock ? "0:00:00.000 " : "1:01:000 "), std::string::npos);
        EXPECT_EQ(shown_with_columns(view, false), expected);
        EXPECT_EQ(saved_shown(view), expected);

        options.push_back("--kind=note,tempo");
        options.push_back("--channel=0");
        std::string selection;
        view.save_selection({1 | 1u << 8, 1, ""}, [](const char* p, std::size_t n, void* to) { static_cast<std::string*>(to)->append(p, n); },
                            &selection);
        const std::string kept = utf8_of(bytes, "song.mid", options);
        EXPECT_EQ(selection, kept);
        view.filter("", false, {1 | 1u << 8, 1, ""});
        EXPECT_EQ("selection=--kind=note,tempo --channel=0\n" + shown_with_columns(view, true), kept);
      }
      view.set_columns(false, false);
      EXPECT_EQ(saved_shown(view), plain) << "the columns off";
    }
  }
}

// After an edit the columns are those of the song as edited: a tempo and a
// signature taken out, the columns of every line are those that
// trovink-utf8 gives the MIDI file that "Save MIDI file" writes.
TEST(ViewColumns, FollowTheEdits) {
  View view;
  load(view, read_file(TROVINK_SOURCE_DIR "/tests/fixtures/tempo.mid"));
  ASSERT_EQ(view.show("tempo.mid", {}), 0);
  view.set_columns(true, true);
  const std::string before = shown_with_columns(view, false);
  std::vector<std::string> lines = all_lines(view);
  ASSERT_TRUE(view.edit(View::kErase, row_holding(lines, "(666667)"), ""));
  lines = all_lines(view);
  ASSERT_TRUE(view.edit(View::kErase, row_holding(lines, "beat   =  3"), ""));
  Bytes midi;
  ASSERT_EQ(view.save_midi(midi, "tempo.utf8.txt"), 0);
  const std::string after = shown_with_columns(view, false);
  EXPECT_NE(after, before);
  // The columns alone: the lines of the track's header name its new length.
  const auto columns = [](const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t lf = text.find('\n', at);
      out += text.substr(at, 22) + "\n";
      at = lf + 1;
    }
    return out;
  };
  EXPECT_EQ(columns(after), columns(utf8_of(midi.bytes, "tempo.mid", {"--bars", "--clock"})));
}

}  // namespace time_columns

// A listing that the page saved as shown (UTF-8, LF) opened again reads as
// trovink-midi reads it: its own lines, and the MIDI file and the messages
// that trovink-midi makes of it; so does one that trovink-midi refuses (a
// Shift_JIS listing read as UTF-8 by an editor, each byte that is not
// UTF-8 lost; the time columns; a selection), its messages told as it
// opens.
TEST_F(ExampleView, OpensAListingSavedAsShown) {
  std::string shown, listing_lost, columns, selection;
  view.save_shown([&shown](const char* p, std::size_t n) { shown.append(p, n); });
  Bytes listing;
  ASSERT_EQ(view.save(listing), 0);
  for (const char c : listing.bytes) listing_lost += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  View tables;
  load(tables, read_file(TROVINK_SOURCE_DIR "/tests/tables/tables.mid"));
  ASSERT_EQ(tables.show("tables.mid", {}), 0);
  Bytes tables_listing;
  ASSERT_EQ(tables.save(tables_listing), 0);
  std::string tables_lost;
  for (const char c : tables_listing.bytes)
    if (c != '\r') tables_lost += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  view.set_columns(true, true);
  view.save_shown([&columns](const char* p, std::size_t n) { columns.append(p, n); });
  view.save_selection({1, 0, ""}, [](const char* p, std::size_t n, void* to) { static_cast<std::string*>(to)->append(p, n); },
                      &selection);
  int refused = 0;
  for (const std::string* text : {&shown, &listing_lost, &tables_lost, &columns, &selection}) {
    View again;
    load(again, *text);
    ASSERT_TRUE(again.is_listing());
    again.show_listing(0, false, "song.txt");
    EXPECT_TRUE(again.converted() || text == &listing_lost) << "CR LF: a listing of trovink's";
    std::string lines_shown;
    for (const std::string& l : all_lines(again)) lines_shown += l + "\n";
    std::string lf = *text;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    if (again.converted()) {
      EXPECT_EQ(lines_shown, lf);
    }
    Bytes midi, said, rebuilt;
    trovink::MemorySource source(*text);
    const int exit = trovink::rebuild::rebuild_read({}, {}, "song.txt", source, rebuilt, said).exit_code;
    refused += exit;
    if (again.converted()) {
      EXPECT_EQ(again.messages(), said.bytes) << "as it opens";
    }
    EXPECT_EQ(again.save_midi(midi, "song.txt"), exit);
    EXPECT_EQ(again.messages(), said.bytes);
    EXPECT_EQ(midi.bytes, exit == 0 ? rebuilt.bytes : "");
  }
  EXPECT_EQ(refused, 3) << "the lost bytes of tables.mid's words, the columns, the selection";
}
