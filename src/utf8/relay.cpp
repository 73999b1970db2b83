#include "utf8/relay.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trovink::utf8 {

void copy_finding_line_feeds(const char* from, char* to, std::size_t n, std::uint64_t* feeds) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 64 <= n; i += 64) {
    std::uint64_t bits = 0;
    for (int k = 3; k >= 0; --k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16 * k), v);
      bits = bits << 16 | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    }
    feeds[i / 64] = bits;
  }
#endif
  for (; i < n; i += 64) {
    const std::size_t k = std::min<std::size_t>(64, n - i);
    std::memcpy(to + i, from + i, k);
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j < k; ++j) bits |= std::uint64_t{from[i + j] == '\n'} << j;
    feeds[i / 64] = bits;
  }
}

bool Relay::write(const char* data, std::size_t size) {
  Buffer* buffer;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || written_ - done_ < buffers_.size(); });
    if (stopped_) return false;
    buffer = &buffers_[written_ % buffers_.size()];
  }
  // The buffer is this side's until the write is counted.
  if (buffer->bytes.size() < size) {
    buffer->bytes.resize(size);
    if (feeds_) buffer->feeds.resize((size + 63) / 64);
  }
  if (feeds_)
    copy_finding_line_feeds(data, buffer->bytes.data(), size, buffer->feeds.data());
  else
    std::memcpy(buffer->bytes.data(), data, size);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    buffer->size = size;
    ++written_;
  }
  changed_.notify_all();
  return true;
}

bool Relay::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

std::string Relay::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void Relay::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void Relay::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || done_ == written_; });
}

bool Relay::take(const char*& data, std::size_t& size, const std::uint64_t*& feeds) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || taken_ < written_; });
  if (taken_ == written_) return false;
  const Buffer& buffer = buffers_[taken_ % buffers_.size()];
  data = buffer.bytes.data();
  size = buffer.size;
  feeds = buffer.feeds.data();
  ++taken_;
  return true;
}

void Relay::done() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
  }
  changed_.notify_all();
}

void Relay::stop(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    error_ = reason;
  }
  changed_.notify_all();
}

std::size_t RelaySource::read(unsigned char* dst, std::size_t size) {
  while (at_ == size_) {
    if (held_) relay_.done();
    held_ = false;
    const std::uint64_t* feeds;
    if (!relay_.take(data_, size_, feeds)) {
      size_ = at_ = 0;
      return 0;
    }
    held_ = true;
    at_ = 0;
  }
  const std::size_t k = std::min(size, size_ - at_);
  std::memcpy(dst, data_ + at_, k);
  at_ += k;
  return k;
}

}  // namespace trovink::utf8
