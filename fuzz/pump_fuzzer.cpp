// libFuzzer harness: the line pump (listing/pump.h) gives for any bytes,
// arriving in any pieces and through buffers of any size, what the
// decoder gives for the whole input at once (texts::Decoder::decode).  The
// fuzzer's bytes are taken as a listing, and as a MIDI file whose listing
// is pumped as the library writes it; the last byte picks the choice of
// texts, the pictures, trovink16's reading, the buffer and the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "listing/pump.h"
#include "listing/texts.h"
#include "trovink.h"

namespace {

using trovink::listing::Pump;
using trovink::texts::Texts;

std::string pumped(std::string_view in, Texts texts, bool sixteen, bool pictures, std::size_t size,
                   std::size_t piece) {
  trovink::StringSink out;
  Pump pump(out, size, texts, sixteen, pictures);
  pump.begin();
  for (std::size_t i = 0; i < in.size(); i += piece) {
    const std::size_t n = std::min(piece, in.size() - i);
    pump.push(reinterpret_cast<const unsigned char*>(in.data() + i), n);
  }
  pump.end();
  pump.flush();
  return out.text;
}

void check(std::string_view in, unsigned pick) {
  constexpr Texts kTexts[] = {Texts::automatic, Texts::japanese, Texts::western, Texts::utf8};
  constexpr std::size_t kSizes[] = {16, 17, 100, 4096};
  constexpr std::size_t kPieces[] = {1, 7, 64, 1 << 20};
  const Texts texts = kTexts[pick & 3];
  const bool pictures = (pick >> 2 & 1) != 0;
  const bool sixteen = (pick >> 3 & 1) != 0;
  const std::size_t size = kSizes[pick >> 4 & 3];
  const std::size_t piece = kPieces[pick >> 6 & 3];
  const std::string want = trovink::texts::Decoder::decode(in, texts, sixteen, pictures);
  if (pumped(in, texts, sixteen, pictures, size, piece) != want ||
      pumped(in, texts, sixteen, pictures, Pump::kBufferSize, 1 << 20) != want) {
    std::fprintf(stderr, "pump_fuzzer: the pump and the decoder differ (pick %u)\n", pick);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned pick = data[size - 1];
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes, pick);
  // The same bytes as a MIDI file: its listing, as the library writes it.
  trovink::MemorySource source(bytes);
  trovink::StringSink listing;
  trovink::Options options;
  options.time_mode = (pick & 1) != 0 ? trovink::TimeMode::total : trovink::TimeMode::delta;
  trovink::list(options, "song.mid", &source, listing);
  check(listing.text, pick >> 1 | (pick & 1) << 7);
  return 0;
}
