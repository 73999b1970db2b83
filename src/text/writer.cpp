#include "text/writer.h"

namespace trovink {

void Writer::drain() {
  const auto n = static_cast<std::size_t>(pos_ - buf_);
  pos_ = buf_;
  if (n != 0 && !sink_.write(reinterpret_cast<const char*>(buf_), n)) throw WriteFailed{};
}

void Writer::flush() {
  TROVINK_IF_CHECKS(TROVINK_ASSERT(!cursor_live_);)
  drain();
}

}  // namespace trovink
