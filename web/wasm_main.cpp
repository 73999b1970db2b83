// The page's entry into the listing: one run of trovink or trovink16 over a
// file's bytes held in memory, the listing handed to JavaScript as it is
// written, a buffer at a time, so that no copy of the whole listing is ever
// kept here.
#include <cstddef>
#include <memory>
#include <string_view>

#include <emscripten/emscripten.h>

#include "trovink.h"

namespace {

// Each buffer the writer hands over goes to the page's onOutput(stream,
// bytes); the view is into this module's memory, valid only during the call.
EM_JS(void, trovink_emit, (int stream, const char* data, std::size_t size),
      { Module.onOutput(stream, HEAPU8.subarray(data, data + size)); });

class PageSink final : public trovink::Sink {
 public:
  explicit PageSink(int stream) : stream_(stream) {}
  bool write(const char* data, std::size_t size) override {
    trovink_emit(stream_, data, size);
    return true;
  }

 private:
  int stream_;
};

// Takes no bytes: the listing's own cost, for measuring it.
class NullSink final : public trovink::Sink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

// Whatever name the command line gives, the file is the page's bytes.
class PageOpener final : public trovink::Opener {
 public:
  explicit PageOpener(std::string_view bytes) : bytes_(bytes) {}
  std::unique_ptr<trovink::Source> open(const char*) override {
    return std::make_unique<trovink::MemorySource>(bytes_);
  }

 private:
  std::string_view bytes_;
};

}  // namespace

// Lists `size` bytes at `data` as the command line `trovink [/t] name` (or
// trovink16) would: `total_time` picks /t, `bits` is 32 or 16.  With
// `measure` set the listing goes nowhere.  Returns the program's exit code.
extern "C" EMSCRIPTEN_KEEPALIVE int trovink_list(const unsigned char* data, std::size_t size, const char* name,
                                                 int total_time, int bits, int measure) {
  PageOpener files(std::string_view(reinterpret_cast<const char*>(data), size));
  PageSink out(1);
  PageSink err(2);
  NullSink none;
  trovink::Sink& listing = measure ? static_cast<trovink::Sink&>(none) : out;
  const char* program = bits == 16 ? "trovink16" : "trovink";
  const char* with_switch[] = {program, "/t", name};
  const char* plain[] = {program, name};
  const int argc = total_time ? 3 : 2;
  const char* const* argv = total_time ? with_switch : plain;
  return bits == 16 ? trovink::i16::run(argc, argv, files, listing, err)
                    : trovink::i32::run(argc, argv, files, listing, err);
}
