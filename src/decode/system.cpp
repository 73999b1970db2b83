// The system messages, status F0 to FF, in a track: exclusive (F0, F7) and
// meta (FF) events through their decoders, the system common and real-time
// messages here.
#include "decode/number.h"
#include "decode/run.h"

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
      out.lit(status == 0xF0 ? Lit("F0_sts") : Lit("F7_sts"));
      // The length in the build's unsigned, as a plain integer.
      UInt length = 0;
      if (!read_number([&] { return read_byte(run); }, length)) return -1;
      const Int n = static_cast<Int>(length);
      return status == 0xF0 ? print_exclusive(n, run) : print_escape(n, run);
    }
    case 0xF1:
      out.lit("\xB8\xB5\xB0\xC0\xB0\xCC\xDA\xB0\xD1\xD2\xAF\xBE\xB0\xBC\xDE");  // ｸｵｰﾀｰﾌﾚｰﾑﾒｯｾｰｼﾞ
      return system_data_byte(run);
    case 0xF2:
      out.lit("\xBF\xDD\xB8\xDE\xCE\xDF\xBC\xDE\xBC\xAE\xDD\xCE\xDF\xB2\xDD\xC0");  // ｿﾝｸﾞﾎﾟｼﾞｼｮﾝﾎﾟｲﾝﾀ
      system_data_byte(run);
      return system_data_byte(run);
    case 0xF3:
      out.lit("\xBF\xDD\xB8\xDE\xBE\xDA\xB8\xC4");  // ｿﾝｸﾞｾﾚｸﾄ
      return system_data_byte(run);
    case 0xF5: {
      out.lit("partch");
      const Int c = read_byte(run);
      out.lit(" c=");
      out.dec(c);
      return c;
    }
    case 0xF6:
      out.lit("\xC1\xAD\xB0\xDD\xD8\xB8\xB4\xBD\xC4");  // ﾁｭｰﾝﾘｸｴｽﾄ
      return status;
    case 0xF8:
      out.lit("\xC0\xB2\xD0\xDD\xB8\xDE\xB8\xDB\xAF\xB8");  // ﾀｲﾐﾝｸﾞｸﾛｯｸ
      return status;
    case 0xFA:
      out.lit("start");
      return status;
    case 0xFB:
      out.lit("continue");
      return status;
    case 0xFC:
      out.lit("stop");
      return status;
    case 0xFE:
      out.lit("\xB1\xB8\xC3\xA8\xCC\xDE\xBE\xDD\xBC\xDD\xB8\xDE(gm)");  // ｱｸﾃｨﾌﾞｾﾝｼﾝｸﾞ(gm)
      return status;
    case 0xFF:
      out.lit("meta ");
      return print_meta(read_byte(run), run);
    default:  // F4, F9, FD
      out.lit("\x96\xA2\x92\xE8\x8B\x60");  // 未定義
      return status;
  }
}

}  // namespace trovink::TROVINK_NS
