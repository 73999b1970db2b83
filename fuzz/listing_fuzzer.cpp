// libFuzzer harness: lists the fuzzer's bytes as a file with both programs,
// in delta and in total time.  Beyond what the sanitizers catch, a run fails
// when its exit code is neither 0 nor 1, when its output passes the bound
// that every file keeps (200 bytes per input byte, plus 4096), when the
// output breaks the listing's form (every line ends in CR LF, the last one
// too, and a run that ends with exit code 1 ends with its message line), or
// when its outcome disagrees with the listing or the input.
// The delta-time listing is made once more from a source that gives the
// bytes a few at a time, as a pipe may, and must come out the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "io/input.h"
#include "trovink.h"

namespace {

struct Program {
  const char* name;
  trovink::Widths widths;
};

constexpr Program kPrograms[] = {{"trovink", trovink::Widths::i32}, {"trovink16", trovink::Widths::i16}};

[[noreturn]] void fail(const Program& program, const char* mode, const char* what, long long detail) {
  std::fprintf(stderr, "listing_fuzzer: %s %s song.mid: %s (%lld)\n", program.name, mode, what, detail);
  std::abort();
}

// Where a line feed stands without a carriage return before it; npos if none.
std::size_t bare_line_feed(std::string_view s) {
  for (std::size_t i = s.find('\n'); i != std::string_view::npos; i = s.find('\n', i + 1))
    if (i == 0 || s[i - 1] != '\r') return i;
  return std::string_view::npos;
}

// One run of `program`; returns its standard output after checking it and
// its outcome.
std::string list(const Program& program, const char* mode, std::string_view bytes, bool trickle) {
  trovink::Options options;
  options.widths = program.widths;
  options.time_mode = mode[1] == 't' ? trovink::TimeMode::total : trovink::TimeMode::delta;
  trovink::MemorySource whole(bytes);
  trovink::TrickleSource trickling(bytes, 3);
  trovink::Source& source = trickle ? static_cast<trovink::Source&>(trickling) : whole;
  trovink::StringSink out;
  const trovink::Outcome outcome = trovink::list(options, "song.mid", &source, out);
  const int code = outcome.exit_code;
  const std::string_view text = out.text;
  if (code != 0 && code != 1) fail(program, mode, "exit code", code);
  if (text.size() > 200 * bytes.size() + 4096)
    fail(program, mode, "output beyond 200 bytes per input byte + 4096", static_cast<long long>(text.size()));
  if (!text.ends_with("\r\n")) fail(program, mode, "output does not end with CR LF", 0);
  if (const std::size_t at = bare_line_feed(text); at != std::string_view::npos)
    fail(program, mode, "line feed without CR at output offset", static_cast<long long>(at));
  if (code == 1 && !text.ends_with("trovink:can't read\r\n") &&
      !text.ends_with("trovink:this file is not midi file\r\n"))
    fail(program, mode, "exit code 1 without its message line", 0);
  // The outcome agrees with the listing and the input.
  if (outcome.write_failed) fail(program, mode, "a write failed", 0);
  if (outcome.message.empty() != (code == 0)) fail(program, mode, "message and exit code disagree", code);
  if (code == 1 && !text.ends_with(std::string(outcome.message) + "\r\n"))
    fail(program, mode, "the outcome's message is not the listing's last line", 0);
  if (outcome.reached_end != (code == 0)) fail(program, mode, "reached_end and exit code disagree", code);
  if (outcome.bytes_read > bytes.size()) fail(program, mode, "bytes_read beyond the input", static_cast<long long>(outcome.bytes_read));
  if (outcome.reached_end && outcome.bytes_read != bytes.size())
    fail(program, mode, "reached the end short of the input", static_cast<long long>(outcome.bytes_read));
  if (outcome.reached_end && !outcome.in_tracks) fail(program, mode, "reached the end without a track", 0);
  if (outcome.ends_inside_track &&
      (outcome.bytes_after_last_track != 0 || outcome.track_length <= 0 ||
       outcome.track_data_read >= static_cast<std::uint64_t>(outcome.track_length)))
    fail(program, mode, "a cut track with bytes after it or its data whole", static_cast<long long>(outcome.track_data_read));
  if (outcome.in_tracks && outcome.track_length >= 0 &&
      outcome.track_data_read > static_cast<std::uint64_t>(outcome.track_length))
    fail(program, mode, "more data read than the track's length", static_cast<long long>(outcome.track_data_read));
  return std::move(out.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const Program& program : kPrograms) {
    const std::string delta = list(program, "/d", bytes, false);
    list(program, "/t", bytes, false);
    const std::string trickled = list(program, "/d", bytes, true);
    if (trickled != delta) {
      const auto at = std::mismatch(delta.begin(), delta.end(), trickled.begin(), trickled.end()).first - delta.begin();
      fail(program, "/d", "the listing from a trickling source differs from output offset", at);
    }
  }
  return 0;
}
