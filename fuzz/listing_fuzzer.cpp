// libFuzzer harness: lists the fuzzer's bytes as a file with both programs,
// in delta and in total time.  Beyond what the sanitizers catch, a run fails
// when its exit code is neither 0 nor 1, when its output passes the bound
// that every file keeps (200 bytes per input byte, plus 4096), or when the
// output breaks the listing's form: every line ends in CR LF, the last one
// too, and a run that ends with exit code 1 ends with its message line.
// The delta-time listing is made once more from a source that gives the
// bytes a few at a time, as a pipe may, and must come out the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "trovink.h"

namespace {

// Every name opens the fuzzer's bytes, in one piece or trickling.
class BytesOpener final : public trovink::Opener {
 public:
  BytesOpener(std::string_view bytes, bool trickle) : bytes_(bytes), trickle_(trickle) {}
  std::unique_ptr<trovink::Source> open(const char*) override {
    if (trickle_) return std::make_unique<trovink::TrickleSource>(bytes_, 3);
    return std::make_unique<trovink::MemorySource>(bytes_);
  }

 private:
  std::string_view bytes_;
  bool trickle_;
};

using RunFn = int (*)(int, const char* const*, trovink::Opener&, trovink::Sink&, trovink::Sink&);

struct Program {
  const char* name;
  RunFn run;
};

constexpr Program kPrograms[] = {{"trovink", trovink::i32::run}, {"trovink16", trovink::i16::run}};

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

// One run of `program`; returns its standard output after checking it.
std::string list(const Program& program, const char* mode, std::string_view bytes, bool trickle) {
  const char* const argv[] = {program.name, mode, "song.mid", nullptr};
  BytesOpener files(bytes, trickle);
  trovink::StringSink out;
  trovink::StringSink err;
  const int code = program.run(3, argv, files, out, err);
  const std::string_view text = out.text;
  if (code != 0 && code != 1) fail(program, mode, "exit code", code);
  if (text.size() > 200 * bytes.size() + 4096)
    fail(program, mode, "output beyond 200 bytes per input byte + 4096", static_cast<long long>(text.size()));
  if (!err.text.empty()) fail(program, mode, "bytes on standard error", static_cast<long long>(err.text.size()));
  if (!text.ends_with("\r\n")) fail(program, mode, "output does not end with CR LF", 0);
  if (const std::size_t at = bare_line_feed(text); at != std::string_view::npos)
    fail(program, mode, "line feed without CR at output offset", static_cast<long long>(at));
  if (code == 1 && !text.ends_with("trovink:can't read\r\n") &&
      !text.ends_with("trovink:this file is not midi file\r\n"))
    fail(program, mode, "exit code 1 without its message line", 0);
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
