// Roland exclusive messages: GS data requests and data sets, the SC-55, the
// LA and PCM modules of model 16, and a few model names.
#include <iterator>

#include "decode/sysex.h"

namespace trovink::TROVINK_NS {

namespace {

// GS system parameters 40 00 xx, by the address's last byte (7F is reset or exit).
constexpr Lit kGsSystem[] = {
    "master tune ",      // 00
    "master tune# ",     // 01
    "master tune# ",     // 02
    "master tune# ",     // 03
    "master volume ",    // 04
    "master keyshift ",  // 05
    "master pan ",       // 06
};

constexpr Lit kVoiceReserve = "\xCE\xDE\xB2\xBD\xD8\xBB\xDE\xB0\xCC\xDE ";  // ﾎﾞｲｽﾘｻﾞｰﾌﾞ

// GS patch common 40 01 xx, by the address's last byte.
constexpr Lit kGsPatchCommon[] = {
    "patch name ",  // 00
    kVoiceReserve, kVoiceReserve, kVoiceReserve, kVoiceReserve,  // 01 to 04
    kVoiceReserve, kVoiceReserve, kVoiceReserve, kVoiceReserve,  // 05 to 08
    kVoiceReserve, kVoiceReserve, kVoiceReserve, kVoiceReserve,  // 09 to 0C
    kVoiceReserve, kVoiceReserve, kVoiceReserve, kVoiceReserve,  // 0D to 10
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 11 to 1F
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 20 to 2F
    "reverb macro ",       // 30
    "reverb char ",        // 31
    "reverb pre-lpf ",     // 32
    "reverb level ",       // 33
    "reverb time ",        // 34
    "reverb feedback ",    // 35
    "reverb send level ",  // 36
    "reverb ? ",           // 37
    "chorus macro ",       // 38
    "chorus pre-lpf",      // 39
    "chorus level",        // 3A
    "chorus feedback",     // 3B
    "chorus delay",        // 3C
    "chorus rate",         // 3D
    "chorus depth",        // 3E
    "chorus send level",   // 3F
    "chorus ? ",           // 40
};

// GS part parameters 40 1n xx, by the address's last byte up to 37; from 40 on
// every byte is a scale tuning.
constexpr Lit kGsPart[] = {
    "bank select ",         // 00
    "prog change ",         // 01
    "Rx channel ON/OFF",    // 02
    "Rx pitch bend ",       // 03
    "Rx ch-press ",         // 04
    "Rx prog-ch ",          // 05
    "Rx cont-ch ",          // 06
    "Rx poli-press ",       // 07
    "Rx note-mes ",         // 08
    "Rx rpn ",              // 09
    "Rx nrpn ",             // 0A
    "Rx mod ",              // 0B
    "Rx vol ",              // 0C
    "Rx pan ",              // 0D
    "Rx exp ",              // 0E
    "Rx hold ",             // 0F
    "Rx porta ",            // 10
    "Rx sos ",              // 11
    "Rx soft ",             // 12
    "mono/poly  ",          // 13
    "assign mode ",         // 14
    "part mode ",           // 15
    "pitch shift ",         // 16
    "fine pttch ",          // 17
    "",                     // 18
    "part level ",          // 19
    "vel sence depth ",     // 1A
    "vel sence offset ",    // 1B
    "part pan ",            // 1C
    "key range low ",       // 1D
    "key range high ",      // 1E
    "cc1 ",                 // 1F
    "cc2 ",                 // 20
    "chorus send level ",   // 21
    "reverb send level ",   // 22
    "", "", "", "", "", "", "", "", "", "", "", "", "",  // 23 to 2F
    "vib rate",             // 30
    "vib depth",            // 31
    "tvf cutoff freq",      // 32
    "tvf resonance",        // 33
    "attack ",              // 34
    "decay ",               // 35
    "release ",             // 36
    "vib decay ",           // 37
};

// GS controller assignments 40 2n xx and above, by the high four bits of the
// address's last byte.
constexpr Lit kGsController[] = {"mod ", "bend ", "caf ", "paf ", "cc1 ", "cc2 "};

// Model 16: the memory areas, by the address's first byte.
constexpr Lit kModel16Area[] = {
    "temp area ",         // 02
    "patch temp area ",   // 03
    "timbre temp area ",  // 04
    "patch memory ",      // 05
    "",                   // 06
    "",                   // 07
    "timbre memory ",     // 08
};

// Model 16: the LA system area 10 00 xx, by the address's last byte.
constexpr Lit kModel16System[] = {
    "master tume ",                                                    // 00
    "reverb mode ",                                                    // 01
    "reverb time ",                                                    // 02
    "reverb level ",                                                   // 03
    "voice reserve ", "voice reserve ", "voice reserve ",              // 04 to 06
    "voice reserve ", "voice reserve ", "voice reserve ",              // 07 to 09
    "voice reserve ", "voice reserve ", "voice reserve ",              // 0A to 0C
    "Rx channel ON/OFF", "Rx channel ON/OFF", "Rx channel ON/OFF",     // 0D to 0F
    "Rx channel ON/OFF", "Rx channel ON/OFF", "Rx channel ON/OFF",     // 10 to 12
    "Rx channel ON/OFF", "Rx channel ON/OFF", "Rx channel ON/OFF",     // 13 to 15
    "master volume ",                                                  // 16
};

// Model 16: the PCM system area 52 xx yy, by the address's last byte.
constexpr Lit kModel16PcmSystem[] = {
    "master tume ",                                                    // 00
    "reverb mode ",                                                    // 01
    "reverb time ",                                                    // 02
    "reverb level ",                                                   // 03
    "voice reserve ", "voice reserve ", "voice reserve ",              // 04 to 06
    "voice reserve ", "voice reserve ", "voice reserve ",              // 07 to 09
    "Rx channel ON/OFF", "Rx channel ON/OFF", "Rx channel ON/OFF",     // 0A to 0C
    "Rx channel ON/OFF", "Rx channel ON/OFF", "Rx channel ON/OFF",     // 0D to 0F
    "master volume ",                                                  // 10
};

static_assert(std::size(kGsPatchCommon) == 0x41 && std::size(kGsPart) == 0x38);
static_assert(std::size(kModel16System) == 0x17 && std::size(kModel16PcmSystem) == 0x11);

using Bytes = std::array<unsigned char, 1024>;

// "dev=%d mod=%d cmd=%d": device, model and command ID.
void print_ids(Writer& out, const Bytes& b) {
  out.lit("dev=");
  out.dec(b[1]);
  out.lit(" mod=");
  out.dec(b[2]);
  out.lit(" cmd=");
  out.dec(b[3]);
}

// A GS data set: the parameter its address 40 xx yy or 41 xx yy points to.
void gs_data_set(Writer& out, const Bytes& b) {
  out.lit("GS ");
  if (b[4] == 0x40) {
    if (b[5] == 0x00) {
      if (b[6] == 0x7F) {
        if (b[7] == 0x00) out.lit("reset ");
        if (b[7] == 0x7F) out.lit("exit ");
      } else {
        print_by(out, kGsSystem, 0x00, b[6]);
      }
    } else if (b[5] == 0x01) {
      print_by(out, kGsPatchCommon, 0x00, b[6]);
    } else if (b[5] >= 0x10 && b[5] <= 0x1F) {
      if (b[6] >= 0x40)
        out.lit("scale tuning ");
      else
        print_by(out, kGsPart, 0x00, b[6]);
    } else if (b[5] >= 0x20) {
      print_by(out, kGsController, 0x00, b[6] >> 4u);
    }
  }
  if (b[4] == 0x41) out.lit("drums setup parameter ");
}

// An SC-55 data set: its display text, or the IDs.
void sc55_data_set(Writer& out, const Bytes& b) {
  out.lit("SC-55");
  if (b[4] == 0x10 && b[5] == 0x00 && b[6] == 0x00)
    out.lit("\x89\x74\x8F\xBB\x95\x5C\x8E\xA6");  // 液晶表示
  else
    print_ids(out, b);
}

// A data set of model 16: its section, its area, and the item.
void model16_data_set(Writer& out, const Bytes& b) {
  if (b[4] == 0x7F)
    out.lit("LA & PCM ");
  else if (b[4] >= 0x50)
    out.lit("PCM ");
  else
    out.lit("LA ");
  print_by(out, kModel16Area, 0x02, b[4]);
  if (b[4] == 0x10 && b[5] == 0x00) {
    print_by(out, kModel16System, 0x00, b[6]);
  } else if (b[4] == 0x40) {
    if (b[5] == 0x00) out.lit("timbra write ");
    if (b[5] == 0x01) out.lit("patch write ");
    if (b[5] == 0x10) out.lit("result ");
  } else if (b[4] == 0x50) {
    out.lit("reverb switch");
  } else if (b[4] == 0x52) {
    print_by(out, kModel16PcmSystem, 0x00, b[6]);
  } else if (b[4] == 0x7F) {
    out.lit("all parameters reset ");
  }
}

}  // namespace

void decode_roland_exclusive(Run& run) {
  Writer& out = run.out;
  const Bytes& b = run.capture_buffer;
  const bool gs_device = b[1] == 0x10;
  if (gs_device && b[2] == 0x42 && b[3] == 0x11)
    out.lit("GS \xC3\xDE\xB0\xC0\x97\x76\x8B\x81");  // GS ﾃﾞｰﾀ要求 (a GS data request)
  const bool data_set = gs_device && b[3] == 0x12;
  if (data_set && b[2] == 0x42)
    gs_data_set(out, b);
  else if (data_set && b[2] == 0x45)
    sc55_data_set(out, b);
  else if (data_set && b[2] == 0x16)
    model16_data_set(out, b);
  else if (b[2] == 0x14)
    out.lit("D-50");
  else if (b[2] == 0x46)
    out.lit("JV-80");
  else if (b[2] == 0x4D)
    out.lit("JV-30");
  else
    print_ids(out, b);
}

}  // namespace trovink::TROVINK_NS
