// The page's entry into the listing: one run of trovink or trovink16 over a
// file's bytes held in memory.  The listing goes to JavaScript in blocks of a
// few megabytes as it is written, each with the offsets of the lines that
// start in it, so that no copy of the whole listing is ever kept here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "trovink.h"

namespace {

// A block of output to the page's onOutput(stream, bytes, starts); the views
// are into this module's memory, valid only during the call.
EM_JS(void, trovink_emit,
      (int stream, const char* data, std::size_t size, const std::uint32_t* starts, std::size_t count), {
        Module.onOutput(stream, HEAPU8.subarray(data, data + size), HEAPU32.subarray(starts >> 2, (starts >> 2) + count));
      });

// Gathers the output into blocks.  The line offsets count from the start of
// the output, in 32 bits as the page keeps them; a block's list holds the
// offsets that follow a line feed in it (and 0 in the first).
class PageSink final : public trovink::Sink {
 public:
  static constexpr std::size_t kBlock = 4 << 20;

  explicit PageSink(int stream) : stream_(stream), block_(new char[kBlock]) { starts_.push_back(0); }

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      const std::size_t n = size < kBlock - used_ ? size : kBlock - used_;
      std::memcpy(block_.get() + used_, data, n);
      find_lines(data, n, written_ + static_cast<std::uint32_t>(used_));
      used_ += n;
      data += n;
      size -= n;
      if (used_ == kBlock) flush();
    }
    return true;
  }

  // Hands over what the block holds.
  void flush() {
    if (used_ == 0 && starts_.empty()) return;
    trovink_emit(stream_, block_.get(), used_, starts_.data(), starts_.size());
    written_ += static_cast<std::uint32_t>(used_);
    used_ = 0;
    starts_.clear();
  }

 private:
  // The lines that start after the line feeds among n bytes at data, whose
  // first byte is at offset `at` of the output.
  void find_lines(const char* data, std::size_t n, std::uint32_t at) {
    std::size_t i = 0;
#ifdef __wasm_simd128__
    // Sixteen bytes at a time: a mask of the line feeds among them.
    const v128_t lf = wasm_i8x16_splat('\n');
    for (; i + 16 <= n; i += 16) {
      std::uint32_t mask = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(data + i), lf));
      for (; mask != 0; mask &= mask - 1)
        starts_.push_back(at + static_cast<std::uint32_t>(i + __builtin_ctz(mask) + 1));
    }
#endif
    for (; i < n; ++i)
      if (data[i] == '\n') starts_.push_back(at + static_cast<std::uint32_t>(i + 1));
  }

  int stream_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::uint32_t written_ = 0;  // bytes handed over before this block
  std::vector<std::uint32_t> starts_;
};

// Takes no bytes: the listing's own cost, for measuring it.
class NullSink final : public trovink::Sink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

}  // namespace

// Lists `size` bytes at `data` as the command line `trovink [/t] name` (or
// trovink16) would: `total_time` picks /t, `bits` is 32 or 16.  With
// `measure` set the listing goes nowhere.  Returns the program's exit code.
extern "C" EMSCRIPTEN_KEEPALIVE int trovink_list(const unsigned char* data, std::size_t size, const char* name,
                                                 int total_time, int bits, int measure) {
  trovink::MemorySource file(std::string_view(reinterpret_cast<const char*>(data), size));
  PageSink out(1);
  PageSink err(2);
  NullSink none;
  trovink::Sink& listing = measure ? static_cast<trovink::Sink&>(none) : out;
  trovink::Options options;
  options.time_mode = total_time ? trovink::TimeMode::total : trovink::TimeMode::delta;
  options.widths = bits == 16 ? trovink::Widths::i16 : trovink::Widths::i32;
  const trovink::Outcome outcome = trovink::list(options, name, &file, listing);
  if (outcome.write_failed) {
    static constexpr char kMessage[] = "trovink:can't write\r\n";
    err.write(kMessage, sizeof kMessage - 1);
  }
  const int exit = outcome.exit_code;
  out.flush();
  err.flush();
  return exit;
}
