// The variable-length numbers of a track: a delta time, the length of an
// exclusive event (F0, F7) and the length of a meta event (FF).
#pragma once

#include <type_traits>

namespace trovink {

// Reads a variable-length number into `value` (which starts at what was
// read before, normally 0): seven bits from each byte, most significant
// first, while a byte's top bit is set.  The arithmetic is that of U, so
// bits shifted past its top are lost: an unsigned long for a delta time and
// a meta length, an unsigned of the build's width for an exclusive length
// (16 bits in trovink16).  `read()` gives the next byte, 0 to 255, or -1 at
// end of input; then this returns false, with `value` what was read so far,
// and the caller ends in its own way (the track loop ends the track's
// events, a decoder returns -1).
template <typename U, typename Read>
inline bool read_number(Read&& read, U& value) {
  static_assert(std::is_unsigned_v<U>);
  for (;;) {
    const auto c = read();
    if (c == -1) return false;
    value = static_cast<U>(static_cast<U>(value << 7) + static_cast<U>(c & 0x7F));
    if ((c & 0x80) == 0) return true;
  }
}

}  // namespace trovink
