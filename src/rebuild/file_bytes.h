// The file being rebuilt, in memory: blocks of 1 MiB, so that it never needs
// more than its own size and one block, and a length written before the
// bytes it counts is patched in place once they are known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/writer.h"

namespace trovink::rebuild {

// More bytes than the run's limit allows.
struct TooLarge {};

class FileBytes {
 public:
  explicit FileBytes(std::uint64_t limit) : limit_(limit) {}

  std::uint64_t size() const { return size_; }

  [[gnu::always_inline]] void put(unsigned char b) {
    if (room_ == 0) [[unlikely]]
      grow(1);
    *cur_++ = b;
    --room_;
    ++size_;
  }
  void put(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      if (room_ == 0) grow(n);
      const std::size_t k = n < room_ ? n : room_;
      std::memcpy(cur_, p, k);
      cur_ += k;
      room_ -= k;
      size_ += k;
      p += k;
      n -= k;
    }
  }
  void fill(unsigned char b, std::uint64_t n) {
    if (n > limit_ - size_) throw TooLarge{};
    while (n > 0) {
      if (room_ == 0) grow(1);
      const std::size_t k = n < room_ ? static_cast<std::size_t>(n) : room_;
      std::memset(cur_, b, k);
      cur_ += k;
      room_ -= k;
      size_ += k;
      n -= k;
    }
  }
  // A variable-length quantity of `value` in at least `min_bytes` bytes
  // (more than it needs only where the listing shows it so), at most 5.
  void vlq(std::uint32_t value, std::uint64_t min_bytes = 1) {
    int n = 1;
    while (n < 5 && (value >> (7 * n)) != 0) ++n;
    if (min_bytes > static_cast<std::uint64_t>(n)) fill(0x80, min_bytes - static_cast<std::uint64_t>(n));
    for (int i = n - 1; i > 0; --i) put(static_cast<unsigned char>(0x80 | ((value >> (7 * i)) & 0x7F)));
    put(static_cast<unsigned char>(value & 0x7F));
  }
  // Writes bytes over those at `at`, which exist.
  void patch(std::uint64_t at, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, ++at) blocks_[at / kBlock][at % kBlock] = p[i];
  }
  void patch_be32(std::uint64_t at, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    patch(at, b, 4);
  }
  void patch_le32(std::uint64_t at, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    patch(at, b, 4);
  }

  // Hands the whole file to `sink`; false when it did not take it.
  bool write_to(Sink& sink) const {
    std::uint64_t left = size_;
    for (const auto& block : blocks_) {
      const std::size_t n = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
      if (n > 0 && !sink.write(reinterpret_cast<const char*>(block.get()), n)) return false;
      left -= n;
    }
    return true;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  [[gnu::noinline]] void grow(std::size_t) {
    if (size_ >= limit_) throw TooLarge{};
    blocks_.emplace_back(new unsigned char[kBlock]);
    cur_ = blocks_.back().get();
    room_ = kBlock;
    if (limit_ - size_ < room_) room_ = static_cast<std::size_t>(limit_ - size_);
  }

  std::uint64_t limit_;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  unsigned char* cur_ = nullptr;
  std::size_t room_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace trovink::rebuild
