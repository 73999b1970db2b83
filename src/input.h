// The input side: a Source gives the file's bytes front to back, and Input
// reads them through a buffer of its own with one byte of push-back.  Nothing
// ever seeks, so a pipe serves as well as a file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace trovink {

class Source {
 public:
  virtual ~Source() = default;
  // Reads up to `size` bytes into `dst`; 0 means end of input.  A read that
  // fails with an error ends the input as well, and failed() tells it apart.
  virtual std::size_t read(unsigned char* dst, std::size_t size) = 0;
  // True once a read has failed with an error rather than reached the end.
  virtual bool failed() const { return false; }
  // Closes the source; false when the close failed.  Called at most once.
  virtual bool close() = 0;
};

// Opens the file that the command line names; nullptr when it can't.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::unique_ptr<Source> open(const char* name) = 0;
};

// A source over bytes held in memory (tests, fuzzing).
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool close() override { return true; }

 private:
  std::string_view bytes_;
};

// A file opened for reading in binary mode.
class FileSource final : public Source {
 public:
  static std::unique_ptr<Source> open(const char* name);
  explicit FileSource(std::FILE* f) : f_(f) {}
  ~FileSource() override;
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool failed() const override { return failed_; }
  bool close() override;

 private:
  std::FILE* f_;
  bool failed_ = false;
};

class FileOpener final : public Opener {
 public:
  std::unique_ptr<Source> open(const char* name) override { return FileSource::open(name); }
};

class Input {
 public:
  explicit Input(Source& source) : source_(source) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The next byte, 0 to 255, or -1 at end of input.
  int get() {
    if (pos_ != end_) [[likely]]
      return buf_[pos_++];
    return refill();
  }
  // Gives back the byte that the last get() returned (never -1).
  void unget() { --pos_; }

  // Reads behind a fence.  A reader that counts its bytes (the track data)
  // sets a fence up to which bytes may be taken with no more bookkeeping
  // than the position, and counts them later from taken(): one comparison
  // per byte on its fast path.  Whatever moves the position otherwise (get()
  // at the fence, read_block) calls for a new fence.
  bool before_fence() const { return pos_ < fence_; }
  int take() { return buf_[pos_++]; }
  // The same for a few bytes at once: whether n bytes stand before the fence,
  // the i-th of them, and taking n.
  bool before_fence(std::size_t n) const { return pos_ < fence_ && fence_ - pos_ >= n; }
  int peek(std::size_t i) const { return buf_[pos_ + i]; }
  void take(std::size_t n) { pos_ += n; }
  // Bytes taken since the fence was set.
  std::size_t taken() const { return pos_ - fence_from_; }
  // At most `allowed` bytes may be taken from here, fewer if the buffer
  // holds fewer.
  void set_fence(std::size_t allowed) {
    fence_from_ = pos_;
    fence_ = end_ - pos_ < allowed ? end_ : pos_ + allowed;
  }
  // Reads exactly `size` bytes into `dst` as one block.  Fails when fewer
  // remain (the bytes that were there are stored all the same); a block of
  // zero bytes fails too.
  bool read_block(unsigned char* dst, std::size_t size);

 private:
  static constexpr std::size_t kSize = 1 << 16;
  int refill();

  Source& source_;
  // The position and end are indices, not pointers: the writer's stores of
  // its own position then cannot be taken to change them.
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t fence_ = 0;
  std::size_t fence_from_ = 0;
  bool at_end_ = false;
  unsigned char buf_[kSize];
};

}  // namespace trovink
