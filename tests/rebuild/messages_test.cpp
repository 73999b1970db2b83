// trovink-midi's messages (rebuild/messages.h): every entry of the table
// renders in both languages with all its slots filled, a message's line in
// its one format, and the messages of the rebuilds come from the table.
// (Every rebuild that the tests run through rebuild_listing, and --like's
// through like_test's like(), checks the last.)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rebuild/messages.h"
#include "rebuild/round_trip.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

// The slots a text holds: "{1}" to "{9}".
std::set<int> slots_of(std::string_view t) {
  std::set<int> s;
  for (std::size_t i = 0; i + 2 < t.size(); ++i)
    if (t[i] == '{' && t[i + 1] >= '1' && t[i + 1] <= '9' && t[i + 2] == '}') s.insert(t[i + 1] - '0');
  return s;
}

// The value that fills slot k in the test below.
std::string marker(std::size_t k) {
  std::string s(1, '<');  // (not "<" + ...: g++ 12 warns of an overlap that is not there)
  s += std::to_string(k);
  s += '>';
  return s;
}

TEST(Messages, EveryEntryRendersInBothLanguagesWithEverySlotFilled) {
  const auto table = text_table();
  ASSERT_GT(table.size(), 0u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TextEntry& e = table[i];
    SCOPED_TRACE(std::string(e.english));
    EXPECT_EQ(static_cast<std::size_t>(e.text), i);
    EXPECT_FALSE(e.english.empty());
    EXPECT_FALSE(e.japanese.empty()) << "an entry without its Japanese";
    // The same slots in both, numbered from 1 with none left out.
    const std::set<int> slots = slots_of(e.english);
    EXPECT_EQ(slots_of(e.japanese), slots);
    if (!slots.empty()) {
      EXPECT_EQ(*slots.rbegin(), static_cast<int>(slots.size()));
    }
    // Filled, each slot's value shows and no slot is left.
    std::vector<Slot> values;
    for (std::size_t k = 1; k <= slots.size(); ++k) values.push_back(Slot::verbatim(marker(k)));
    const Phrase p(e.text, values);
    for (const Language language : {Language::english, Language::japanese}) {
      const std::string shown = render(p, language);
      EXPECT_TRUE(slots_of(shown).empty()) << shown;
      for (std::size_t k = 1; k <= slots.size(); ++k)
        EXPECT_NE(shown.find(marker(k)), std::string::npos) << shown;
    }
  }
}

TEST(Messages, ALineInEitherLanguage) {
  const Message cut{"song.txt", 3, 5, Kind::warning, Phrase(Text::file_cut, {1, 2, 8, 12})};
  EXPECT_EQ(render(cut, Language::english),
            "trovink-midi: song.txt:3:5: warning: the file ends inside track 1 of 2 (8 of 12 data bytes), as the "
            "listing does: it was cut short\n");
  // trovink-midi: song.txt:3:5: 警告: リストのとおり、ファイルは 2 トラックのうちトラック 1
  // の途中（データ 12 バイトのうち 8 バイト）で終わっています：途中で切れています
  EXPECT_EQ(render(cut, Language::japanese),
            "trovink-midi: song.txt:3:5: \xE8\xAD\xA6\xE5\x91\x8A: \xE3\x83\xAA\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xAE"
            "\xE3\x81\xA8\xE3\x81\x8A\xE3\x82\x8A\xE3\x80\x81\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81"
            "\xAF 2 \xE3\x83\x88\xE3\x83\xA9\xE3\x83\x83\xE3\x82\xAF\xE3\x81\xAE\xE3\x81\x86\xE3\x81\xA1\xE3\x83\x88"
            "\xE3\x83\xA9\xE3\x83\x83\xE3\x82\xAF 1 \xE3\x81\xAE\xE9\x80\x94\xE4\xB8\xAD\xEF\xBC\x88\xE3\x83\x87\xE3"
            "\x83\xBC\xE3\x82\xBF 12 \xE3\x83\x90\xE3\x82\xA4\xE3\x83\x88\xE3\x81\xAE\xE3\x81\x86\xE3\x81\xA1 8 \xE3"
            "\x83\x90\xE3\x82\xA4\xE3\x83\x88\xEF\xBC\x89\xE3\x81\xA7\xE7\xB5\x82\xE3\x82\x8F\xE3\x81\xA3\xE3\x81\xA6"
            "\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xEF\xBC\x9A\xE9\x80\x94\xE4\xB8\xAD\xE3\x81\xA7\xE5\x88\x87\xE3\x82"
            "\x8C\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\n");
  // An entry in another's slot, in the same language; a message of no
  // place has none.
  const Phrase found(Text::found, {Phrase(Text::expected, {Text::a_time}), Slot::verbatim("\"x\"")});
  EXPECT_EQ(render(Message{"-", 0, 0, Kind::error, found}, Language::english),
            "trovink-midi: -: error: expected a time, found \"x\"\n");
  // 時間があるはずです（あったのは "x"）
  EXPECT_EQ(render(found, Language::japanese),
            "\xE6\x99\x82\xE9\x96\x93\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8B\xE3\x81\xAF\xE3\x81\x9A\xE3\x81\xA7\xE3\x81"
            "\x99\xEF\xBC\x88\xE3\x81\x82\xE3\x81\xA3\xE3\x81\x9F\xE3\x81\xAE\xE3\x81\xAF \"x\"\xEF\xBC\x89");
}

// The rebuild gives each message it writes as the table's entries, in
// order, notes, warnings and errors alike; a line written otherwise is
// told.
TEST(Messages, TheRebuildsMessagesComeFromTheTable) {
  const std::string listing = list(mthd(1, 2, 480) + mtrk("00903c40 00803c00 00ff2f00") + mtrk("00ff2f00"), false);
  const std::string edited = replace(replace(replace(listing, "k=x3c v=x40  C 4", "k=x3e v=x40  C 4"), "length=12",
                                             "length=13"),
                                     "track 1 end", "track 1 and");
  const Rebuilt r = rebuild_listing(edited, Options{.check = true});
  ASSERT_EQ(r.from_table.size(), 3u) << r.messages;
  EXPECT_EQ(r.from_table[0].text.text, Text::not_what_they_say);
  EXPECT_EQ(r.from_table[1].text.text, Text::lengths_differ_longer_numbers);
  EXPECT_EQ(r.from_table[2].kind, Kind::error);
  EXPECT_EQ(r.from_table[2].text.text, Text::found);
  std::string english, japanese;
  for (const Message& m : r.from_table) {
    english += render(m, Language::english);
    japanese += render(m, Language::japanese);
  }
  EXPECT_EQ(english, r.messages);
  EXPECT_TRUE(slots_of(japanese).empty()) << japanese;

  EXPECT_EQ(untabled_messages(r.messages, r.from_table), "");
  EXPECT_EQ(untabled_messages(r.messages + "trovink-midi: song.txt: note: not from the table\n", r.from_table),
            "a message not from the table: trovink-midi: song.txt: note: not from the table");
}

}  // namespace
}  // namespace trovink::rebuild
