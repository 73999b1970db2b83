// The exclusive events: F0 and F7.  Both list their length and every data
// byte; an F0 event then names its manufacturer and, for a few of them, the
// message.  The naming looks at capture_buffer after the whole event is read.
#include <cstddef>

#include "decode/sysex.h"
#include "form/names.h"

namespace trovink::TROVINK_NS {

namespace {

using Bytes = std::array<unsigned char, 1024>;

// " l=%d" and the event's data bytes, each " %2x"; the first 1024 are kept
// in capture_buffer.  A length of 0 or less reads nothing.  The end of input
// ends the data: its -1 is listed once and kept as 0xFF, and nothing more is
// read, so a short file announcing a huge length still ends at once.
// Returns the last value read, or the length when nothing was read.
Int list_exclusive_data(Int length, Run& run) {
  Writer& out = run.out;
  out.lit(" l=");
  out.dec(length);
  Int last = length;
  for (Int i = 0; i < length; ++i) {
    last = read_byte(run);
    out.space_hex2(hex_bits(last));
    if (i < 1024) run.capture_buffer[static_cast<std::size_t>(i)] = static_cast<unsigned char>(last);
    if (last == -1) break;
  }
  return last;
}

// " ;%s " with the manufacturer's name: a one-byte ID 01 to 7F, or a
// three-byte ID 00 00 00 to 00 00 64 or 00 20 00 to 00 20 0F.  Any other
// first bytes print nothing, and a first byte from 80 up is no ID at all.
void print_manufacturer(Writer& out, const Bytes& b) {
  std::size_t entry;
  if (b[0] >= 0x80) return;
  if (b[0] != 0)
    entry = form::kOneByteIdBase + b[0];
  else if (b[1] == 0x00 && b[2] <= 0x64)
    entry = form::kThreeByte00Base + b[2];
  else if (b[1] == 0x20 && b[2] <= 0x0F)
    entry = form::kThreeByte20Base + b[2];
  else
    return;
  out.lit(" ;");
  out.chars(form::name_table[entry], form::name_sizes[entry]);
  out.lit(" ");
}

// Universal non-real-time headings, by sub-ID 1 (01 to 08, 7B to 7F).
constexpr Lit kNonRealtime[] = {
    "sample dump header",       // 01
    "sample data packet",       // 02
    "sample dump request",      // 03
    "MIDI time code (Cueing)",  // 04
    "sample dump extention",    // 05
    "general infomation",       // 06
    "file dump",                // 07
    "MIDI tuning",              // 08
};
constexpr Lit kHandshakes[] = {"EOF", "wait", "cancel", "NAK", "ACK"};  // 7B to 7F

// The cueing type of a time code cueing message, by sub-ID 2.
constexpr Lit kCueingTypes[] = {
    ":special",                           // 00
    ":panch in point",                    // 01
    ":panch out point",                   // 02
    ":delete panch in point",             // 03
    ":delete panch out point",            // 04
    ":event start point",                 // 05
    ":event stop point",                  // 06
    ":event start with additional info",  // 07
    ":event stop with additional info",   // 08
    ":delete event start point",          // 09
    ":delete event stop point",           // 0A
    ":cue point",                         // 0B
    ":cue point with additional info",    // 0C
    ":delete cue point",                  // 0D
    ":event name",                        // 0E
    ":event name in additional info",     // 0F
};

// The special type of a cueing message, by the low byte of its event number.
constexpr Lit kSpecialTypes[] = {
    "\t:timecode offset",    // 00
    "\t:enable eventlist",   // 01
    "\t:disable eventlist",  // 02
    "\t:clear eventlist",    // 03
    "\t:system stop",        // 04
    "\t:event request",      // 05
};

// File dump packets by sub-ID 2: 01 to 03, and 7B to 7F.
constexpr Lit kFileDump[] = {"(header)", "(packet)", "(request)"};
constexpr Lit kFileDumpHandshakes[] = {"(eof)", "(wait)", "(cancel)", "(nak)", "(ack)"};

// Universal real-time messages by sub-ID 1, from 01 to 08 (04 01 and 04 02
// with the right IDs are master volume and balance).
constexpr Lit kRealtime[] = {
    "MIDI time code",                  // 01
    "MIDI show control",               // 02
    "notation information",            // 03
    "MIDI device control",             // 04
    "",                                // 05
    "MIDI machine control(command)",   // 06
    "MIDI machine control(response)",  // 07
    "MIDI tuning(retune)",             // 08
};

}  // namespace

void decode_kawai_exclusive(Run& run) {
  if (run.capture_buffer[4] == 0x08) run.out.lit("GMega ");
}

void decode_korg_exclusive(Run& run) {
  if (run.capture_buffer[2] == 0x30) run.out.lit("03R/W ");
}

void decode_yamaha_exclusive(Run& run) {
  Writer& out = run.out;
  const Bytes& b = run.capture_buffer;
  if (b[2] == 0x27) out.lit("TG100");
  if (b[2] == 0x1B) out.lit("TG100 SW Remote");
  if (b[1] == 0x10 && b[2] == 0x4C) {
    out.lit("XG ");
    if (b[3] == 0x00 && b[4] == 0x00 && b[5] == 0x7E && b[6] == 0x00) out.lit("on");
  }
}

void decode_universal_non_realtime(Run& run) {
  Writer& out = run.out;
  const Bytes& b = run.capture_buffer;
  if (b[2] == 0x09) {
    out.lit("GM ");
    if (b[1] == 0x7F && b[3] == 0x01) out.lit("on");
    if (b[1] == 0x7F && b[3] == 0x02) out.lit("off");
    return;
  }
  print_by(out, kNonRealtime, 0x01, b[2]);
  print_by(out, kHandshakes, 0x7B, b[2]);
  switch (b[2]) {
    case 0x04:
      print_by(out, kCueingTypes, 0x00, b[3]);
      print_by(out, kSpecialTypes, 0x00, b[9]);
      break;
    case 0x05:
      if (b[3] == 0x01) out.lit(":multi loop point");
      if (b[3] == 0x02) out.lit(":loop point request");
      break;
    case 0x06:
      if (b[3] == 0x01) out.lit(":identity request");
      if (b[3] == 0x02) out.lit(":identity reply");
      break;
    case 0x07:
      print_by(out, kFileDump, 0x01, b[3]);
      print_by(out, kFileDumpHandshakes, 0x7B, b[3]);
      break;
    case 0x08:
      if (b[3] == 0x01) out.lit("(dump req)");
      if (b[3] == 0x02) out.lit("(dump)");
      break;
    default:
      break;
  }
}

void decode_universal_realtime(Run& run) {
  Writer& out = run.out;
  const Bytes& b = run.capture_buffer;
  if (b[1] == 0x7F && b[2] == 0x04 && b[3] == 0x01) {
    out.lit("master volume ");
    out.dec(b[4]);
    return;
  }
  if (b[2] == 0x04 && b[3] == 0x02) {
    out.lit("master balance ");
    out.dec(b[4]);
    return;
  }
  print_by(out, kRealtime, 0x01, b[2]);
  if (b[2] == 0x01) {
    if (b[3] == 0x01) out.lit("(full message)");
    if (b[3] == 0x02) out.lit("(user bits)");
  }
  if (b[2] == 0x03) {
    if (b[3] == 0x01) out.lit("(bar number)");
    if (b[3] == 0x02) out.lit("(time sig)");
  }
}

Int print_exclusive(Int length, Run& run) {
  const Int last = list_exclusive_data(length, run);
  print_manufacturer(run.out, run.capture_buffer);
  switch (run.capture_buffer[0]) {
    case 0x40:
      decode_kawai_exclusive(run);
      break;
    case 0x41:
      decode_roland_exclusive(run);
      break;
    case 0x42:
      decode_korg_exclusive(run);
      break;
    case 0x43:
      decode_yamaha_exclusive(run);
      break;
    case 0x7E:
      decode_universal_non_realtime(run);
      break;
    case 0x7F:
      decode_universal_realtime(run);
      break;
    default:
      break;
  }
  return last;
}

Int print_escape(Int length, Run& run) {
  const Int last = list_exclusive_data(length, run);
  if (run.capture_buffer[0] == 0xF7) run.out.lit(" ;EOX");
  if (run.capture_buffer[0] == 0xFF) run.out.lit(" ;system reset");
  return last;
}

}  // namespace trovink::TROVINK_NS
