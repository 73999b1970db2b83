// libFuzzer harness: the fuzzer's bytes as a listing for trovink-midi.  Beyond
// what the sanitizers catch, a run fails when its exit code is neither 0 nor
// 1, when a run that stops with an error writes any byte of a file, when its
// messages are not whole lines that begin with "trovink-midi: ", or when the
// same listing arriving a few bytes at a time gives another file or other
// messages.  The file written is bounded (Options::max_output), so that a
// listing that asks for gigabytes stops with an error in no time.  The same
// for the bytes read as trovink-midi reads LISTING (rebuild_read: a listing
// that trovink-utf8 converted to UTF-8 read back, where it shows it or with
// --texts), trickling and whole alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "listing/texts.h"
#include "rebuild/from_utf8.h"
#include "rebuild/rebuild.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& messages) {
  std::fprintf(stderr, "rebuild_fuzzer: %s\n%s", what, messages.c_str());
  std::abort();
}

bool whole_lines(std::string_view messages) {
  while (!messages.empty()) {
    if (!messages.starts_with("trovink-midi: ")) return false;
    const std::size_t end = messages.find('\n');
    if (end == std::string_view::npos) return false;
    messages.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool strict : {false, true}) {
    trovink::rebuild::Options options;
    options.strict = strict;
    options.fix_checksums = !strict;
    options.max_output = std::uint64_t{1} << 22;
    trovink::MemorySource whole(bytes);
    trovink::StringSink out, err;
    const auto outcome = trovink::rebuild::rebuild(options, "song.txt", whole, out, err);
    if (outcome.exit_code != 0 && outcome.exit_code != 1) fail("exit code neither 0 nor 1", err.text);
    if (outcome.exit_code != 0 && !out.text.empty()) fail("an error, and bytes written all the same", err.text);
    if (outcome.exit_code == 0 && out.text.size() != outcome.size) fail("the size told is not the size written", err.text);
    if (!whole_lines(err.text)) fail("messages that are not whole lines of trovink-midi's", err.text);
    trovink::TrickleSource trickle(bytes, 3);
    trovink::StringSink out2, err2;
    trovink::rebuild::rebuild(options, "song.txt", trickle, out2, err2);
    if (out2.text != out.text || err2.text != err.text) fail("a trickling source gives another result", err.text + err2.text);
  }
  // As LISTING is read: as it shows itself, and as a converted listing with
  // each --texts.
  using trovink::texts::Texts;
  const trovink::rebuild::TextsRead reads[] = {{Texts::automatic, false}, {Texts::automatic, true},
                                               {Texts::japanese, true}, {Texts::western, true}, {Texts::utf8, true}};
  for (const auto& read : reads) {
    trovink::rebuild::Options options;
    options.max_output = std::uint64_t{1} << 22;
    trovink::MemorySource whole(bytes);
    trovink::StringSink out, err;
    const auto outcome = trovink::rebuild::rebuild_read(options, read, "song.txt", whole, out, err);
    if (outcome.exit_code != 0 && outcome.exit_code != 1) fail("exit code neither 0 nor 1", err.text);
    if (outcome.exit_code != 0 && !out.text.empty()) fail("an error, and bytes written all the same", err.text);
    if (!whole_lines(err.text)) fail("messages that are not whole lines of trovink-midi's", err.text);
    trovink::TrickleSource trickle(bytes, 5);
    trovink::StringSink out2, err2;
    trovink::rebuild::rebuild_read(options, read, "song.txt", trickle, out2, err2);
    if (out2.text != out.text || err2.text != err.text) fail("a trickling source gives another result", err.text + err2.text);
  }
  return 0;
}
