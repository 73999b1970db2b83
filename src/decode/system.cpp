// The system messages, status F0 to FF, in a track: exclusive (F0, F7) and
// meta (FF) events through their decoders, the system common and real-time
// messages here.
#include "decode/number.h"
#include "decode/run.h"
#include "form/words.h"

namespace trovink::TROVINK_NS {

namespace {

// " x%2x" with one more byte of a system common message.
Int system_data_byte(Run& run) {
  const Int c = read_byte(run);
  run.out.lit(" x");
  run.out.hex(hex_bits(c), 2);
  return c;
}

}  // namespace

// A message with a status from F0 to FF; returns the event's last byte.
Int print_system_message(Int status, Run& run) {
  Writer& out = run.out;
  switch (status) {
    case 0xF0:
    case 0xF7: {
      out.lit(status == 0xF0 ? Lit(form::kExclusive) : Lit(form::kEscape));
      // The length in the build's unsigned, as a plain integer.
      UInt length = 0;
      if (!read_number([&] { return read_byte(run); }, length)) return -1;
      const Int n = static_cast<Int>(length);
      return status == 0xF0 ? print_exclusive(n, run) : print_escape(n, run);
    }
    case 0xF1:
      out.lit(form::kQuarterFrame);
      return system_data_byte(run);
    case 0xF2:
      out.lit(form::kSongPosition);
      system_data_byte(run);
      return system_data_byte(run);
    case 0xF3:
      out.lit(form::kSongSelect);
      return system_data_byte(run);
    case 0xF5: {
      out.lit(form::kPartch);
      const Int c = read_byte(run);
      out.lit(" c=");
      out.dec(c);
      return c;
    }
    case 0xF6:
      out.lit(form::kTuneRequest);
      return status;
    case 0xF8:
      out.lit(form::kTimingClock);
      return status;
    case 0xFA:
      out.lit(form::kStart);
      return status;
    case 0xFB:
      out.lit(form::kContinue);
      return status;
    case 0xFC:
      out.lit(form::kStop);
      return status;
    case 0xFE:
      out.lit(form::kActiveSensing);
      return status;
    case 0xFF:
      out.lit(form::kMeta);
      return print_meta(read_byte(run), run);
    default:  // F4, F9, FD
      out.lit(form::kUndefined);
      return status;
  }
}

}  // namespace trovink::TROVINK_NS
