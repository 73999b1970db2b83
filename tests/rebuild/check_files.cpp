// A developer's check: the round trip of every prefix and single-byte change
// of the files named.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rebuild/round_trip.h"

// Runs each variant of each file through the round trip twice, with `total` false and then true,
// adding failures from all files into one count that decides the exit status.
int main(int argc, char** argv) {
  int failures = 0;
  for (int a = 1; a < argc; ++a) {
    std::ifstream f(argv[a], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto check = [&](const std::string& d, const std::string& label) {
      for (bool total : {false, true}) {
        const std::string why = trovink::rebuild::round_trip_failure(d, total, false);
        // The count rises only for a non-empty reason and goes on past the twentieth message, so
        // the final total covers failures that were not printed.
        if (!why.empty() && failures++ < 20) std::printf("%s %s %s: %s\n", argv[a], label.c_str(), total ? "/t" : "/d", why.c_str());
      }
    };
    // Includes both the empty input and the whole file: 3 bytes give 4 prefixes.
    for (std::size_t i = 0; i <= data.size(); ++i) check(data.substr(0, i), "prefix " + std::to_string(i));
    const unsigned char values[] = {0x00, 0x7F, 0x80, 0xFF, 0x01, 0x41, 0xF0, 0xF7, 0x90};
    for (std::size_t i = 0; i < data.size(); ++i)
      for (unsigned char v : values) {
        std::string d = data;
        // Writing the same value would repeat the whole file, already checked as the longest
        // prefix.
        if (static_cast<unsigned char>(d[i]) == v) continue;
        d[i] = static_cast<char>(v);
        char label[32];
        std::snprintf(label, sizeof label, "byte %zu=%02x", i, v);
        check(d, label);
      }
  }
  std::printf("%d failures\n", failures);
  return failures != 0;
}
