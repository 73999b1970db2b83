// The line pump (listing/pump.h) against the decoder of a whole listing:
// whatever the bytes, the pieces they arrive in and the buffer's size, the
// text is the same.
#include "listing/pump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "listing/texts.h"
#include "support.h"

namespace {

using namespace trovink::test;
using trovink::listing::Pump;
using trovink::texts::Decoder;
using trovink::texts::Texts;

std::string hex_bytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string pumped(const std::string& in, Texts texts, bool pictures, std::size_t size, std::size_t piece) {
  trovink::StringSink out;
  Pump pump(out, size, texts, false, pictures);
  pump.begin();
  for (std::size_t i = 0; i < in.size(); i += piece)
    pump.push(reinterpret_cast<const unsigned char*>(in.data() + i), std::min(piece, in.size() - i));
  pump.end();
  pump.flush();
  return out.text;
}

void expect_as_decoded(const std::string& in, const std::string& what) {
  for (const Texts texts : {Texts::automatic, Texts::japanese, Texts::western, Texts::utf8})
    for (const bool pictures : {false, true}) {
      const std::string want = Decoder::decode(in, texts, false, pictures);
      for (const std::size_t size : {std::size_t{16}, std::size_t{100}, Pump::kBufferSize})
        for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, std::size_t{1} << 24})
          ASSERT_EQ(pumped(in, texts, pictures, size, piece), want)
              << what << ", texts " << static_cast<int>(texts) << ", pictures " << pictures << ", buffer " << size
              << ", pieces of " << piece;
    }
}

// Listings whose lines end in a line feed without its CR after a first
// line that ends in CR LF: a header line, a filename= line or a track
// header after such a line feed is the decoder's to read, or a text after
// a track's end reads otherwise.
TEST(Pump, ALineFeedWithoutItsCrEndsALineToo) {
  const std::vector<std::string> cases = {
      "74726163 6b202020 3d390d0a 200a6669 6c656e61 6d653d0a 20202020 20202020 30202d2d 2d2d2d2d 2d2d2d2d "
      "20747261 636b2033 20656e64 0a9d6f",
      "0d0a200a 74726163 6b202020 3d370a20 20202020 20202030 202d2d2d 2d2d2d2d 2d2d2d20 74726163 6b203020 "
      "656e640a 9965",
      "74726163 6b202020 3d360d0a 200a6669 6c656e61 6d653d0a 20202020 20202020 30202d2d 2d2d2d2d 2d2d2d2d "
      "20747261 636b2030 20656e64 0abd",
  };
  for (const std::string& hex : cases) expect_as_decoded(hex_bytes(hex), hex);
}

// More lines passed over than the buffer keeps: the decoder reads them
// before they go, whether or not an event line is among them.
TEST(Pump, LinesPassedOverBeyondTheHistory) {
  std::string in = "filename=a\r\nstandard MIDI file\r\ntrack   =1\r\n----------\r\n";
  in += "track 1 data length=10\r\n        0 meta t=x 1 l=x40 txt_dat=ab\r\n";
  for (int i = 0; i < 3000; ++i) in += " \r\n";
  in += "cd\x82\xa0\r\n";
  expect_as_decoded(in, "spaces after an open text");
}

// A tagged text is all below 0x80, so the steps pass over it, yet it
// decides the undecided texts after it in its track (a UTF-8 "Â©" reads
// as Windows-1252 after {@LATIN}): the decoder reads it before the next
// text it decides, whether that line is read as it is or not, and before
// it is dropped from the buffer.
TEST(Pump, ATaggedTextPassedOverStillDecides) {
  const std::string head = "filename=a\r\nstandard MIDI file\r\ntrack   =1\r\n----------\r\ntrack 0 data length=99\r\n";
  const std::string tagged = "        0 meta t=x 1 l=x d txt_dat={@LATIN}rk\r\n";
  const std::string after = "        0 meta t=x 1 l=x d txt_dat=\xc2\xa9 202 1998\r\n";
  const std::string error = "        0 ---- -----running status error 15\r\n";
  std::string far = head + tagged;
  for (int i = 0; i < 400; ++i) far += error;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + error + tagged + after, "the tag just before"},
      {head + error + tagged + error + error + after, "event lines between"},
      {head + error + "        0 meta t=x 1 l=x d txt_dat={@JP}x\r\n" + tagged + after, "two tags"},
      {far + after, "beyond the history"},
  };
  for (const auto& [in, what] : cases) expect_as_decoded(in, what);
}

TEST(Pump, EveryFixturesListingAsDecoded) {
  for (const char* name : {"examples/example.mid", "tests/fixtures/texts.mid", "tests/fixtures/damage.mid",
                           "tests/fixtures/fuzz/tag-passed-over.mid"}) {
    const std::string file = read_project_file(name);
    trovink::MemorySource source(file);
    const Listing r = list_source(Program::trovink, &source, name);
    expect_as_decoded(r.out, name);
  }
}

}  // namespace
