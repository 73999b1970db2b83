// The listing's form, both ways: every word of form/words.h is what the
// lister writes for its event, and the rebuild reads it back to the same
// bytes.
#include <gtest/gtest.h>

#include <string>

#include "form/words.h"
#include "rebuild/round_trip.h"
#include "support.h"

namespace trovink::rebuild {
namespace {

std::string file_of(const std::string& data) {
  return std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14) + "MTrk" + big_endian(data.size(), 4) + data;
}

TEST(Form, EveryWordIsWrittenByTheListerAndReadBack) {
  struct Event {
    std::string bytes;  // after the delta time
    std::string_view word;
  };
  const Event events[] = {
      {"\x80\x3c\x40", form::kNoteOff},
      {std::string("\x90\x3c\x40", 3), form::kNoteOn},
      {"\x3e\x40", form::kRunning},
      {std::string("\xa0\x3c\x10", 3), form::kKeyPressure},
      {std::string("\xb0\x07\x64", 3), form::kControl},
      {std::string("\xc0\x05", 2), form::kProgram},
      {std::string("\xd0\x20", 2), form::kChannelPressure},
      {std::string("\xe0\x00\x40", 3), form::kBend},
      {std::string("\xf0\x03\x7e\x7f\xf7", 5), form::kExclusive},
      {std::string("\xf7\x01\xf8", 3), form::kEscape},
      {std::string("\xf1\x10", 2), form::kQuarterFrame},
      {std::string("\xf2\x01\x02", 3), form::kSongPosition},
      {std::string("\xf3\x04", 2), form::kSongSelect},
      {std::string("\xf4", 1), form::kUndefined},
      {std::string("\xf5\x02", 2), form::kPartch},
      {std::string("\xf6", 1), form::kTuneRequest},
      {std::string("\xf8", 1), form::kTimingClock},
      {std::string("\xfa", 1), form::kStart},
      {std::string("\xfb", 1), form::kContinue},
      {std::string("\xfc", 1), form::kStop},
      {std::string("\xfe", 1), form::kActiveSensing},
  };
  std::string data;
  for (const Event& e : events) data += std::string(1, '\0') + e.bytes;
  for (const form::MetaLabel& m : form::kMetaLabels) {
    if (m.type == 0x2F) continue;
    data += std::string("\0\xff", 2) + static_cast<char>(m.type) + std::string("\x02xy", 3);
  }
  data += std::string("\0\xff\x60\x02xy", 6);  // a type not named: the other label
  data += std::string("\0\xff\x2f\0", 4);
  const std::string midi = file_of(data);
  const std::string listing = list(midi, false);
  // The lister writes each word, in its event's line and in that order.
  std::size_t at = 0;
  for (const Event& e : events) {
    at = listing.find(e.word, at);
    EXPECT_NE(at, std::string::npos) << e.word;
  }
  for (const form::MetaLabel& m : form::kMetaLabels) EXPECT_NE(listing.find(m.label), std::string::npos) << m.label;
  EXPECT_NE(listing.find(form::kOtherLabel), std::string::npos);
  for (const std::string_view w : {std::string_view(form::kTrack), std::string_view(form::kDataLength),
                                   std::string_view(form::kTrackEnd), std::string_view(form::kEnd)})
    EXPECT_NE(listing.find(w), std::string::npos) << w;
  // The rebuild reads them back: the same file, but for F4, which shares
  // its word with F9 and FD.
  const Rebuilt r = rebuild_listing(listing);
  EXPECT_EQ(r.outcome.exit_code, 0) << r.messages;
  EXPECT_EQ(r.file, midi) << r.messages;
  EXPECT_EQ(round_trip_failure(midi, true, true), "");
}

}  // namespace
}  // namespace trovink::rebuild
