// The filter's output carried from the thread that runs the filter to the
// thread that writes it on (the read that shows --bars, --clock and a
// selection, song_run.h): a few buffers in turn, each of them one write of
// the filter's, so that the writes reach the other side as they were made,
// while the filter goes on with the next.  Each write's line feeds may be
// found as it is copied (one bit for each byte, 64 a word), on the filter's
// side, which has less to do.  The same carries a MIDI file's listing from
// the thread that lists it to the filter's (RelaySource).  Memory: the buffers, each the size of the filter's
// writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "trovink.h"

namespace trovink::utf8 {

class Relay final : public Sink {
 public:
  // `feeds`: each write's line feeds are found as it is copied.
  explicit Relay(bool feeds, std::size_t buffers = 4) : feeds_(feeds), buffers_(buffers) {}

  // The filter's side.  A write waits for a free buffer; it fails once the
  // other side has stopped, with the other side's reason.
  bool write(const char* data, std::size_t size) override;
  std::string error() const override;
  // The filter is done: no more writes.
  void close();
  // Waits until every write so far is taken and done with (for a message
  // that must come after what was written before it).
  void drain();

  // The other side.  The next write's bytes and their line feeds (bit i of
  // feeds[k]: byte 64k + i is one), waiting for one; false after close()
  // and the last of them.
  bool take(const char*& data, std::size_t& size, const std::uint64_t*& feeds);
  // The bytes last taken are done with.
  void done();
  // The writes fail from now on, for this reason.
  void stop(const std::string& reason);
  bool stopped() const;

 private:
  const bool feeds_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  struct Buffer {
    std::vector<char> bytes;
    std::vector<std::uint64_t> feeds;
    std::size_t size = 0;
  };
  std::vector<Buffer> buffers_;
  // Writes made, taken, and done with; buffer i % size holds write i.
  std::uint64_t written_ = 0, taken_ = 0, done_ = 0;
  bool closed_ = false, stopped_ = false;
  std::string error_;
};

// Copies `n` bytes from `from` to `to`, and sets the bits of their line
// feeds in `feeds` (ceil(n / 64) words).
void copy_finding_line_feeds(const char* from, char* to, std::size_t n, std::uint64_t* feeds);

// The bytes written to a relay as a Source, for a reader in another thread.
class RelaySource final : public Source {
 public:
  explicit RelaySource(Relay& relay) : relay_(relay) {}
  ~RelaySource() override {
    if (held_) relay_.done();
  }
  RelaySource(const RelaySource&) = delete;
  RelaySource& operator=(const RelaySource&) = delete;
  std::size_t read(unsigned char* dst, std::size_t size) override;
  bool close() override { return true; }

 private:
  Relay& relay_;
  const char* data_ = nullptr;
  std::size_t size_ = 0, at_ = 0;
  bool held_ = false;  // data_ is taken, not yet done with
};

// A Sink whose writes wait until the relay's writes so far are done with:
// the filter's messages, which come after what it wrote before them.  Once
// the other side has stopped (a failed write of the output), they go
// nowhere: in one thread the filter would have stopped there, with the one
// message that the other side then gives.
class AfterRelay final : public Sink {
 public:
  AfterRelay(Relay& relay, Sink& to) : relay_(relay), to_(to) {}
  bool write(const char* data, std::size_t size) override {
    relay_.drain();
    return relay_.stopped() || to_.write(data, size);
  }
  std::string error() const override { return to_.error(); }

 private:
  Relay& relay_;
  Sink& to_;
};

}  // namespace trovink::utf8
