// The reader of a listing's lines on listings that trovink wrote: what each
// line is, where the file's own texts stand and how far they run.
#include "listing/listing_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace trovink::test {
namespace {

using listing::Line;
using listing::LineKind;
using listing::LineReader;

const char* kind_name(LineKind k) {
  static const char* const names[] = {"filename",  "text",         "riff",      "chunk_size",   "form_type",
                                      "chunk_id",  "smf",          "header_length", "format",   "track_count",
                                      "division",  "mode",         "header_bytes", "separator", "track_header",
                                      "track_end", "event",        "event_rest", "bad_chunk_id", "message",
                                      "usage",     "other"};
  return names[static_cast<int>(k)];
}

// One line of description for each line of `listing`: its kind, then
// "text B-E" for its text (a "+" when the text may run on), "closed" when
// the text before ended with the line before, "end@X" where a track-end line
// ends it, "label@X" where a meta event's label stands.
std::string describe(const std::string& listing, bool sixteen = false) {
  LineReader reader(sixteen);
  Line line;
  std::string out;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t lf = listing.find('\n', start);
    if (lf == std::string::npos) lf = listing.size();
    std::size_t end = lf;
    if (end > start && listing[end - 1] == '\r') --end;
    reader.read(std::string_view(listing).substr(start, end - start), line);
    out += kind_name(line.kind);
    if (line.closed != listing::TextKind::none) out += " closed";
    if (line.text != listing::TextKind::none)
      out += std::string(line.kind == LineKind::text ? " " : " text ") + std::to_string(line.text_begin) + "-" + std::to_string(line.text_end) + (line.text_open ? "+" : "");
    if (line.track_end != listing::kNone && line.kind != LineKind::track_end) out += " end@" + std::to_string(line.track_end);
    if (line.label != listing::kNone) out += " label@" + std::to_string(line.label);
    out += "\n";
    start = lf + 1;
  }
  return out;
}

const char kHead[] =
    "filename text 9-17+\n"
    "smf closed\nheader_length\nformat\ntrack_count\ndivision\nmode\nheader_bytes\nseparator\n";

TEST(ListingLines, EventsTextsAndTheirEnds) {
  // Track 0: a text that fills its length; one ended by a NUL (l=4, two
  // shown); one with a line feed, a CR LF and a lone CR; one whose line feed
  // stands right before its NUL; a channel event, a system message.
  const std::string file = smf({"00 ff 03 05 50 69 61 6e 6f"
                                " 00 ff 05 04 61 62 00 00"
                                " 00 ff 01 08 61 0a 62 0d 0a 63 0d 64"
                                " 00 ff 01 06 78 0a 00 00 00 00"
                                " 00 90 3c 64 00 f8 00 ff 2f 00"});
  EXPECT_EQ(describe(list(Program::trovink, file).out),
            std::string(kHead) +
                "track_header\n"
                "event text 35-40 label@27\n"
                "event text 35-37+ label@27\n"
                "event closed text 35-36+ label@27\n"  // a LF b CR LF c CR d
                "text 0-2+\n"
                "text 0-3\n"
                "event text 35-36+ label@27\n"  // x LF, then the NUL
                "text 0-0+\n"
                "event closed\nevent\nevent label@27\n"
                "track_end\n");
}

TEST(ListingLines, ChunkNamesAndIdentifiers) {
  // A RIFF wrapper whose form type holds a line feed and a NUL; a second
  // track whose chunk is not "MTrk" ("A", LF, "B", NUL).
  const std::string smf_part = mthd(1, 2, 480) + mtrk("00 ff 2f 00") + "A\nB" + std::string(1, '\0') + "xxxx";
  const std::string riff = "RIFF" + std::string("\x64\0\0\0", 4) + "R\nI" + std::string(1, '\0') + "data" +
                           std::string("\x32\0\0\0", 4) + smf_part;
  EXPECT_EQ(describe(list(Program::trovink, riff).out),
            "filename text 9-17+\n"
            "riff closed\nchunk_size\n"
            "form_type text 11-12+\n"
            "text 0-2\n"
            "chunk_id text 9-13\n"
            "chunk_size\nsmf\nheader_length\nformat\ntrack_count\ndivision\nmode\nheader_bytes\nseparator\n"
            "track_header\nevent label@27\ntrack_end\n"
            "bad_chunk_id text 0-1+\n"
            "text 0-1+\n"
            "message closed\n");
}

TEST(ListingLines, TrackEndsInsideEvents) {
  // Two tracks: the first one's meta text breaks off at its declared end
  // and is abandoned; the rest of its data is read as a chunk identifier.
  const std::string two = smf_file({mtrk("00 ff 01 05 68 65 6c 6c 6f 00 ff 2f 00", 6), mtrk("00 ff 2f 00")});
  EXPECT_EQ(describe(list(Program::trovink, two).out),
            std::string(kHead) +
                "track_header\n"
                "event end@27\n"
                "bad_chunk_id text 0-3+\n"
                "message closed\n");
  // One track: the event goes on after each track-end line, and the label
  // and its text stand at the start of a later line.
  const std::string one = smf_file({mtrk("00 ff 01 05 68 65 6c 6c 6f 00 ff 2f 00", 2)});
  EXPECT_EQ(describe(list(Program::trovink, one).out),
            std::string(kHead) +
                "track_header\n"
                "event end@15\n"           // "        0 meta " and the type's read
                "event_rest end@5\n"       // "t=x 1"
                "event_rest end@7\n"       // " l=x 5 "
                "track_end\ntrack_end\ntrack_end\ntrack_end\n"
                "event_rest text 8-13 label@0\n"
                "track_end\n"
                "event end@10\n"
                "event_rest end@5\n"
                "event_rest end@5\n"
                "event_rest label@7\n"
                "track_end\n");
}

// An event whose pieces go on after a track-end line, cut short anywhere
// (a damaged file, or a hand-edited listing): the rest of it is read, and
// nothing past the line's end.
TEST(ListingLines, EventRestCutShort) {
  const std::string listing = list(Program::trovink, smf_file({mtrk("00 ff 2f 00")})).out;
  const std::string head = listing.substr(0, listing.find("\r\n", listing.find("track 0 data")) + 2) +
                           "        0 ---------- track 0 end\r\n";
  for (const char* line : {"ch=9", "ch=9 ", "ch=9 nt_o", "meta", "meta t=x", "F0_sts l="}) {
    const std::string d = describe(head + line + "\r\n");
    EXPECT_EQ(d.substr(d.rfind('\n', d.size() - 2) + 1), "event_rest\n") << line;
  }
}

// Where a text that shows fewer bytes than its length stops: at the next
// line when that is plainly the listing's, or too long to be the text's.
TEST(ListingLines, WhereARunningTextStops) {
  const std::string event = "        0 meta t=x 1 l=x 8 txt_dat=";
  const struct {
    std::string next;
    const char* kind;
  } cases[] = {
      {"ab", "text 0-2+"},                        // fits: a line feed of the text
      {"abcdefg", "other closed"},                // longer than what is left
      {"        0 ch=0 nt_on k=x3c v=x64  C 4", "event closed"},
      {"        0 meta t=x 1 l=x 1 txt_dat=a", "event closed text 35-36 label@27"},
      {"---------- track 0 end", "track_end closed"},
      {"track 1 data length=4", "track_header closed"},
      {"trovink:can't read", "message closed"},
      {"# a comment", "other closed"},
      {"  12 x", "text 0-6"},                     // no time column of nine: the text's
  };
  for (const auto& c : cases) {
    const std::string listing = event + "a\r\n" + c.next + "\r\n";
    EXPECT_EQ(describe(listing), std::string("event text 35-36+ label@27\n") + c.kind + "\n") << c.next;
  }
  // Each system message's word begins an event line; "continue" begins with
  // the c of ch= too.
  for (const char* next : {"        0 continue", "        0 start", "        0 stop"}) {
    const std::string listing = std::string("        0 meta t=x 1 l=x40 txt_dat=a\r\n") + next + "\r\n";
    EXPECT_EQ(describe(listing), "event text 35-36+ label@27\nevent closed\n") << next;
  }
}

// trovink16 counts track numbers in 16 bits: after the track-end line of
// track 32767 it reads a chunk header again.
TEST(ListingLines, Trovink16TrackNumbersWrap) {
  std::string listing = std::string("track   =1\r\n") + "---------- track 32767 end\r\n" + "AB\r\n";
  EXPECT_EQ(describe(listing, true), "track_count\ntrack_end\nbad_chunk_id text 0-2+\n");
  EXPECT_EQ(describe(listing, false), "track_count\ntrack_end\nother\n");
}

}  // namespace
}  // namespace trovink::test
