// The file being rebuilt, in memory: the bytes that the listing shows, in
// blocks of 1 MiB, and the runs of filler written where it shows none (a
// text's bytes after its NUL, a meta event's bytes past those shown, a
// track's hidden bytes), kept as runs and not as bytes.  So the memory a run
// takes follows what the listing carries, not the size of the file; a length
// written before the bytes it counts is patched in place once they are
// known.  Without `keep`, nothing but the size is kept (a run that writes
// nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "trovink.h"

namespace trovink::rebuild {

// More bytes than the run's limit allows.
struct TooLarge {};

class FileBytes {
 public:
  explicit FileBytes(std::uint64_t limit, bool keep = true) : limit_(limit), keep_(keep) {}

  std::uint64_t size() const { return size_ + static_cast<std::uint64_t>(splice_); }

  // The one byte at `at` taken out (-1), or a 00 put in before it (+1),
  // when the file is written: a RIFF chunk's pad byte, once the size of the
  // chunk before it is known.
  void splice(std::uint64_t at, int change) {
    splice_at_ = at;
    splice_ = change;
  }

  [[gnu::always_inline]] void put(unsigned char b) {
    if (room_ == 0) [[unlikely]]
      grow();
    if (keep_) *cur_++ = b;
    --room_;
    ++size_;
  }
  void put(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      if (room_ == 0) grow();
      const std::size_t k = n < room_ ? n : room_;
      if (keep_) {
        std::memcpy(cur_, p, k);
        cur_ += k;
      }
      room_ -= k;
      size_ += k;
      p += k;
      n -= k;
    }
  }
  // `n` bytes of `b`: a few as bytes, more as a run.
  void fill(unsigned char b, std::uint64_t n) {
    if (n > limit_ - size_) throw TooLarge{};
    if (n <= kShortFill) {
      for (std::uint64_t i = 0; i < n; ++i) put(b);
      return;
    }
    if (keep_) {
      if (!runs_.empty() && runs_.back().at + runs_.back().count == size_ && runs_.back().byte == b)
        runs_.back().count += n;
      else
        runs_.push_back(Run{size_, size_ - filled_, n, b});
    }
    filled_ += n;
    size_ += n;
    // The block's room ends at the limit counted in file bytes.
    if (room_ > limit_ - size_) room_ = static_cast<std::size_t>(limit_ - size_);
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
  // The `n` filler bytes written at `at` by one fill() made `b` instead.
  void refill(std::uint64_t at, std::uint64_t n, unsigned char b) {
    if (!keep_) return;
    if (n <= kShortFill) {
      for (std::uint64_t i = 0; i < n; ++i) patch(at + i, &b, 1);
      return;
    }
    for (Run& r : runs_)
      if (r.at == at && r.count == n) r.byte = b;
  }
  // Writes bytes over those at `at`, which were put (never filler).
  void patch(std::uint64_t at, const unsigned char* p, std::size_t n) {
    if (!keep_) return;
    for (std::size_t i = 0; i < n; ++i, ++at) {
      const std::uint64_t k = at - filled_before(at);
      blocks_[k / kBlock][k % kBlock] = p[i];
    }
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

  // The byte at `at` (below size(), in a file with no splice).
  unsigned char at(std::uint64_t at) const {
    std::size_t lo = 0, hi = runs_.size();  // the first run after `at`
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (runs_[mid].at <= at) lo = mid + 1;
      else hi = mid;
    }
    std::uint64_t filled = 0;
    if (lo > 0) {
      const Run& r = runs_[lo - 1];
      if (at < r.at + r.count) return r.byte;
      filled = r.at - r.shown_at + r.count;
    }
    const std::uint64_t k = at - filled;
    return blocks_[k / kBlock][k % kBlock];
  }
  bool spliced() const { return splice_ != 0; }

  // Hands the whole file to `sink`; false when it did not take it.  The
  // blocks are let go as they are handed on: the file is not kept.
  bool write_to(Sink& sink) {
    if (splice_ != 0) {
      Spliced spliced(sink, splice_at_, splice_);
      return write_all(spliced);
    }
    return write_all(sink);
  }

 private:
  // The sink that takes out or puts in the byte of a splice.
  class Spliced final : public Sink {
   public:
    Spliced(Sink& to, std::uint64_t at, int change) : to_(to), at_(at), change_(change) {}
    bool write(const char* p, std::size_t n) override {
      if (done_ || pos_ + n <= at_) {
        pos_ += n;
        return to_.write(p, n);
      }
      const std::size_t before = static_cast<std::size_t>(at_ - pos_);
      done_ = true;
      pos_ += n;
      if (before > 0 && !to_.write(p, before)) return false;
      if (change_ > 0) {
        const char zero = 0;
        if (!to_.write(&zero, 1)) return false;
        return to_.write(p + before, n - before);
      }
      return n - before - 1 == 0 || to_.write(p + before + 1, n - before - 1);
    }

   private:
    Sink& to_;
    std::uint64_t at_;
    int change_;
    std::uint64_t pos_ = 0;
    bool done_ = false;
  };

  bool write_all(Sink& sink) {
    std::uint64_t from = 0;  // in the shown bytes
    for (const Run& r : runs_) {
      if (!shown(sink, from, r.shown_at)) return false;
      from = r.shown_at;
      unsigned char chunk[4096];
      std::memset(chunk, r.byte, sizeof chunk);
      for (std::uint64_t left = r.count; left > 0;) {
        const std::size_t k = left < sizeof chunk ? static_cast<std::size_t>(left) : sizeof chunk;
        if (!sink.write(reinterpret_cast<const char*>(chunk), k)) return false;
        left -= k;
      }
    }
    return shown(sink, from, size_ - filled_);
  }

  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static constexpr std::uint64_t kShortFill = 64;
  struct Run {
    std::uint64_t at;        // where it stands in the file
    std::uint64_t shown_at;  // the shown bytes before it
    std::uint64_t count;
    unsigned char byte;
  };

  [[gnu::noinline]] void grow() {
    if (size_ >= limit_) throw TooLarge{};
    room_ = kBlock;
    if (keep_) {
      blocks_.emplace_back(new unsigned char[kBlock]);
      cur_ = blocks_.back().get();
    }
    if (limit_ - size_ < room_) room_ = static_cast<std::size_t>(limit_ - size_);
  }
  // The filler bytes before the file offset `at`, which is not in a run.
  std::uint64_t filled_before(std::uint64_t at) const {
    std::size_t lo = 0, hi = runs_.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (runs_[mid].at < at) lo = mid + 1;
      else hi = mid;
    }
    return lo == 0 ? 0 : runs_[lo - 1].at - runs_[lo - 1].shown_at + runs_[lo - 1].count;
  }
  // The shown bytes [from, to); each block let go once all of it is.
  bool shown(Sink& sink, std::uint64_t from, std::uint64_t to) {
    while (from < to) {
      const std::size_t in = static_cast<std::size_t>(from % kBlock);
      std::uint64_t k = kBlock - in;
      if (k > to - from) k = to - from;
      std::unique_ptr<unsigned char[]>& block = blocks_[from / kBlock];
      if (!sink.write(reinterpret_cast<const char*>(block.get() + in), static_cast<std::size_t>(k))) return false;
      from += k;
      if (from % kBlock == 0) block.reset();
    }
    return true;
  }

  std::uint64_t limit_;
  bool keep_;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::vector<Run> runs_;
  unsigned char* cur_ = nullptr;
  std::size_t room_ = 0;    // in the block, and within the limit
  std::uint64_t size_ = 0;  // of the file
  std::uint64_t filled_ = 0;  // filler bytes in runs
  std::uint64_t splice_at_ = 0;
  int splice_ = 0;
};

struct Options;
struct Outcome;
// A rebuild (rebuild.h) whose file is kept in `file` (unless --check): for
// --like, which reads its bytes where an edit stands.
Outcome rebuild_kept(const Options& options, std::string_view name, Source& listing, FileBytes& file,
                     Sink& diagnostics);

}  // namespace trovink::rebuild
