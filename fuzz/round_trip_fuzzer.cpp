// libFuzzer harness: the fuzzer's bytes as a MIDI file, listed by trovink,
// rebuilt by trovink-midi from the listing, and listed again: the two
// listings must agree from their second line on (the fixed point), in delta
// and in total time, but for the known exceptions (known_exception in
// rebuild.h, which the tests skip too).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rebuild/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view midi(reinterpret_cast<const char*>(data), size);
  trovink::rebuild::Options options;
  options.max_output = std::uint64_t{1} << 24;
  for (const bool total : {false, true}) {
    const std::string why = trovink::rebuild::round_trip_failure(midi, total, false, options);
    if (!why.empty()) {
      std::fprintf(stderr, "round_trip_fuzzer: %s: %s\n", total ? "/t" : "/d", why.c_str());
      std::abort();
    }
  }
  return 0;
}
