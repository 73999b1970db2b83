// The meta events: status FF.
#include "smf.h"

namespace trovink::TROVINK_NS {

Int print_meta(Int, Run& run) {
  ULong length = 0;
  Int c;
  do {
    c = read_byte(run);
    if (c == -1) return -1;
    // Seven bits a byte, high group first: 81 48 gives 1, then 128 + 72 = 200.
    length = (length << 7) + static_cast<ULong>(c & 0x7F);
  } while (c & 0x80);
  for (ULong i = 0; i < length; ++i) {
    c = read_byte(run);
    if (i < 1024) run.capture_buffer[i] = static_cast<unsigned char>(c);
    if (c == -1) break;
  }
  // Data of 1024 bytes or more loses its 1024th byte to this NUL.
  run.capture_buffer[length < 1024 ? length : 1023] = 0;
  return c;
}

}  // namespace trovink::TROVINK_NS
