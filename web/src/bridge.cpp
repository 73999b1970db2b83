#include "bridge.h"

#include <cstring>
#include <memory>

#include <emscripten/emscripten.h>

namespace trovink::web::bridge {

namespace {

// A block of bytes to the worker's Module.onOutput: `kind` 1 the listing's
// bytes, 3 the text as shown, 4 the MIDI file.  The view is into this module's memory,
// valid only during the call.
EM_JS(void, page_output, (int kind, const char* data, std::size_t size), {
  Module.onOutput(kind, HEAPU8.subarray(data, data + size));
});
EM_JS(void, page_progress, (std::size_t lines), { Module.onProgress(lines); });

// Gathers bytes into blocks for page_output.
class BlockSink final : public trovink::Sink {
 public:
  static constexpr std::size_t kBlock = 4 << 20;
  explicit BlockSink(int kind) : kind_(kind), block_(new char[kBlock]) {}

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      const std::size_t n = size < kBlock - used_ ? size : kBlock - used_;
      std::memcpy(block_.get() + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == kBlock) flush();
    }
    return true;
  }
  void flush() {
    if (used_ > 0) page_output(kind_, block_.get(), used_);
    used_ = 0;
  }

 private:
  int kind_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

}  // namespace

void progress(std::size_t lines) { page_progress(lines); }

int save(const View& view) {
  BlockSink out(1);
  const int exit = view.save(out);
  out.flush();
  return exit;
}

void save_shown(View& view) {
  view.save_shown([](const char* data, std::size_t size) { page_output(3, data, size); });
}

void save_selection(View& view, const Picked& picked) {
  view.save_selection(picked, [](const char* data, std::size_t size, void*) { page_output(3, data, size); }, nullptr);
}

int save_midi(View& view, const char* listing_name) {
  BlockSink out(4);
  const int exit = view.save_midi(out, listing_name);
  out.flush();
  return exit;
}

}  // namespace trovink::web::bridge
