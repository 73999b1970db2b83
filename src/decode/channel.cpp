// The channel messages: notes, control change, program change, pressure and bend.
//
// The data bytes come as read_byte gave them, 0 to 255 or -1 at the end of the
// input; they are printed as they are, neither masked to 7 bits nor checked.
#include <cstddef>
#include <cstdint>

#include "decode/channel.h"
#include "form/names.h"
#include "form/words.h"

namespace trovink::TROVINK_NS {

using namespace fields;

namespace {

constexpr Lit kUndefined = form::kUndefined;  // 未定義

// ---------------------------------------------------------------------------
// Control change: the texts of the controllers and what the value adds.

// What follows a controller's text, chosen by the message's value.
enum class Addition : unsigned char {
  none,
  bank_select,    // the bank maps, one map for controller 0 and one for 32
  nrpn_lsb,       // controller 98
  nrpn_msb,       // controller 99
  rpn_lsb,        // controller 100
  rpn_msb,        // controller 101
  local_control,  // " off" for the value 0, " on" for any other
  mono_channels,  // the value in decimal: the number of channels
};

// A controller's text; `paired` is the controller 32 higher that shares it
// (-1 for none).
struct ControllerRow {
  int number;
  int paired;
  Lit text;
  Addition addition;
};

// Every controller from 0 to 127 not listed here is "未定義".
constexpr ControllerRow kControllerRows[] = {
    {0, 32, "bankselect(gs,xg)", Addition::bank_select},
    {1, 33, "modulation(gm)", Addition::none},
    {2, 34, "bress cont", Addition::none},
    {3, 35, "          ", Addition::none},
    {4, 36, "foot contr", Addition::none},
    {5, 37, "portam tim(gs,xg)", Addition::none},
    {6, 38, "data entry(gm)", Addition::none},
    {7, 39, "main volum(gm)", Addition::none},
    {8, 40, "balance   ", Addition::none},
    {9, 41, "          ", Addition::none},
    {10, 42, "pan pot   (gm)", Addition::none},
    {11, 43, "expresion (gm)", Addition::none},
    {12, 44, "effect_c_1", Addition::none},
    {13, 45, "effect_c_2", Addition::none},
    {16, 48, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_1", Addition::none},  // 汎用操作_1
    {17, 49, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_2", Addition::none},  // 汎用操作_2
    {18, 50, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_3", Addition::none},  // 汎用操作_3
    {19, 51, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_4", Addition::none},  // 汎用操作_4
    {64, -1, "hold 1(danper)(gm)", Addition::none},
    {65, -1, "portament switch(gs,xg)", Addition::none},
    {66, -1, "sono tenuto(gs,xg)", Addition::none},
    {67, -1, "soft pedal(gs,xg)", Addition::none},
    {68, -1, "Legato", Addition::none},
    {69, -1, "hold 2(freeze)", Addition::none},
    {70, -1, "Sound Controller #1 (Sound Variation)", Addition::none},
    {71, -1, "rezonance(xg) harmonic content", Addition::none},
    {72, -1, "Release time(xg)", Addition::none},
    {73, -1, "Attack time(xg)", Addition::none},
    {74, -1, "cutoff frequency(xg) brightness", Addition::none},
    {80, -1, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_5", Addition::none},  // 汎用操作_5
    {81, -1, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_6", Addition::none},  // 汎用操作_6
    {82, -1, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_7", Addition::none},  // 汎用操作_7
    {83, -1, "\x94\xC4\x97\x70\x91\x80\x8D\xEC" "_8", Addition::none},  // 汎用操作_8
    {84, -1, "portament control(legart)(gs,xg)", Addition::none},
    {91, -1, "reverb(gs,xg)", Addition::none},
    {92, -1, "tremoro", Addition::none},
    {93, -1, "chorus(gs,xg)", Addition::none},
    {94, -1, "delay(gs) variation(xg) cereste", Addition::none},
    {95, -1, "phaser", Addition::none},
    {96, -1, "data++(xg)", Addition::none},
    {97, -1, "data--(xg)", Addition::none},
    {98, -1, "NRPN:LSB", Addition::nrpn_lsb},
    {99, -1, "NRPN:MSB", Addition::nrpn_msb},
    {100, -1, "RPN:LSB", Addition::rpn_lsb},
    {101, -1, "RPN:MSB", Addition::rpn_msb},
    {120, -1, "mode message:all sound off(gm)", Addition::none},
    {121, -1, "mode message:reset all controlers(gm)", Addition::none},
    {122, -1, "mode message:local control", Addition::local_control},
    {123, -1, "mode message:all note off(gm)", Addition::none},
    {124, -1, "mode message:omni mode off(gs)", Addition::none},
    {125, -1, "mode message:omni mode on(gs)", Addition::none},
    {126, -1, "mode message:mono mode on(gs) channel=", Addition::mono_channels},  // then the value
    {127, -1, "mode message:pori mode on(gs)", Addition::none},
};

// The bank maps that bank select names; each controller has its own.
struct BankRow {
  int controller;
  int value;
  Lit text;
};

constexpr BankRow kBankRows[] = {
    {32, 0, " sc88 default"},
    {32, 1, " sc88 55-map"},
    {32, 2, " sc88 88-map"},
    {0, 0, " mu80 normal"},
    {0, 64, " mu80 sfx"},
    {0, 126, " mu80 dramm or gs:cm-64"},
    {0, 127, " mu80 dramm or gs:mt-32"},
};

// A text chosen by the value of a parameter-number controller.
struct ValueRow {
  int value;
  Lit text;
};

constexpr ValueRow kNrpnLsbRows[] = {
    {8, " vibrate rate(gs,xg)"},
    {9, " vibrate depth(gs,xg)"},
    {10, " vibrate delay(gs,xg)"},
    {32, " tvf cutoff frequency(gs,xg)"},
    {33, " tvf resonance(gs,xg)"},
    {99, " tvf tva attack time(gs,xg)"},
    {100, " tvf tva decay time(gs,xg)"},
    {102, " tvf tva release time(gs,xg)"},
};

constexpr ValueRow kNrpnMsbRows[] = {
    {1, " gs edit"},
    {20, " drums cutoff frequency(xg)"},
    {21, " drums rezonance(xg)"},
    {22, " drums EG attack(xg)"},
    {23, " drums EG dekay(xg)"},
    {24, " drums pitch(gs,xg)"},
    {25, " drums pitch fine(xg)"},
    {26, " drums tva(gs,xg)"},
    {28, " drums pan(gs,xg)"},
    {29, " drums reverb send level(gs,xg)"},
    {30, " drums chorus send level(xg)"},
    {31, " drums variation send level(xg)"},
};

constexpr ValueRow kRpnLsbRows[] = {
    {0, " pitch_bend_sencitivity(gm)"},
    {1, " fine_tuning(gm)"},
    {2, " course_tuning(gm)"},
    {127, " RPN null"},
};

constexpr ValueRow kRpnMsbRows[] = {
    {0, " gm edit"},
    {127, " RPN null"},
};

// The rows above, looked up by value: the text for each value from 0 to 127,
// or nullptr where the value adds nothing.
using ValueMap = std::array<const Lit*, 128>;

template <std::size_t N>
consteval ValueMap by_value(const ValueRow (&rows)[N]) {
  ValueMap map{};
  for (const ValueRow& row : rows) map[static_cast<std::size_t>(row.value)] = &row.text;
  return map;
}

consteval ValueMap bank_map(int controller) {
  ValueMap map{};
  for (const BankRow& row : kBankRows)
    if (row.controller == controller) map[static_cast<std::size_t>(row.value)] = &row.text;
  return map;
}

constexpr ValueMap kBankMsb = bank_map(0);
constexpr ValueMap kBankLsb = bank_map(32);
constexpr ValueMap kNrpnLsb = by_value(kNrpnLsbRows);
constexpr ValueMap kNrpnMsb = by_value(kNrpnMsbRows);
constexpr ValueMap kRpnLsb = by_value(kRpnLsbRows);
constexpr ValueMap kRpnMsb = by_value(kRpnMsbRows);

// Everything printed for one controller number from 0 to 127.
enum class Extra : unsigned char { none, by_value, local_control, mono_channels };
struct Controller {
  const Lit* text = &kUndefined;
  Extra extra = Extra::none;
  const ValueMap* values = nullptr;  // for Extra::by_value
  const Lit* suffix = nullptr;       // the range suffix, if any
};

constexpr Lit kBankSuffix = " (GS)";
constexpr Lit kMsbSuffix = "(MSB)";
constexpr Lit kLsbSuffix = "(LSB)";

consteval void fill(Controller& c, int number, const ControllerRow& row) {
  c.text = &row.text;
  switch (row.addition) {
    case Addition::none:
      break;
    case Addition::bank_select:
      c.extra = Extra::by_value;
      c.values = number == 0 ? &kBankMsb : &kBankLsb;
      break;
    case Addition::nrpn_lsb:
      c.extra = Extra::by_value;
      c.values = &kNrpnLsb;
      break;
    case Addition::nrpn_msb:
      c.extra = Extra::by_value;
      c.values = &kNrpnMsb;
      break;
    case Addition::rpn_lsb:
      c.extra = Extra::by_value;
      c.values = &kRpnLsb;
      break;
    case Addition::rpn_msb:
      c.extra = Extra::by_value;
      c.values = &kRpnMsb;
      break;
    case Addition::local_control:
      c.extra = Extra::local_control;
      break;
    case Addition::mono_channels:
      c.extra = Extra::mono_channels;
      break;
  }
}

consteval std::array<Controller, 128> make_controllers() {
  std::array<Controller, 128> t{};
  for (const ControllerRow& row : kControllerRows) {
    fill(t[static_cast<std::size_t>(row.number)], row.number, row);
    if (row.paired >= 0) fill(t[static_cast<std::size_t>(row.paired)], row.paired, row);
  }
  // The range suffix goes by the number alone, whatever its text.
  t[0].suffix = &kBankSuffix;
  for (std::size_t n = 1; n < 32; ++n) t[n].suffix = &kMsbSuffix;
  for (std::size_t n = 32; n < 64; ++n) t[n].suffix = &kLsbSuffix;
  return t;
}

constexpr std::array<Controller, 128> kControllers = make_controllers();


// ---------------------------------------------------------------------------

}  // namespace

Int print_control_change(Int number, Run& run) {
  Writer& out = run.out;
  print_byte_field(out, kControllerPieces, kControllerFieldSize, " p=", Form::dec3, number);
  const Int value = read_byte(run);
  print_byte_field(out, kValuePieces, kValueFieldSize, " v=", Form::dec3, value);
  if (value < 0) out.lit(" ");
  // Numbers outside 0 to 127, the end of input among them, have no text of
  // their own and no range suffix.
  if (static_cast<UInt>(number) >= kControllers.size()) {
    out.lit(kUndefined);
    return value;
  }
  const Controller& c = kControllers[static_cast<std::size_t>(number)];
  out.lit(*c.text);
  switch (c.extra) {
    case Extra::none:
      break;
    case Extra::by_value:
      if (static_cast<UInt>(value) < c.values->size()) {
        if (const Lit* addition = (*c.values)[static_cast<std::size_t>(value)]) out.lit(*addition);
      }
      break;
    case Extra::local_control:
      out.lit(value == 0 ? Lit(" off") : Lit(" on"));
      break;
    case Extra::mono_channels:
      out.dec(value);
      break;
  }
  if (c.suffix != nullptr) out.lit(*c.suffix);
  return value;
}

Int print_program_change(Int program, Run& run) {
  Writer& out = run.out;
  out.lit(" p=");
  out.dec(program, 3);
  out.lit(" ");
  // 0 to 127 name the instrument rows, 128 to 255 land among the manufacturer
  // names; the end of input (-1) has no entry and prints no name.
  if (program >= 0 && program < form::kNameTableSize) {
    const auto i = static_cast<std::size_t>(program);
    out.chars(form::name_table[i], form::name_sizes[i]);
  }
  return program;
}

Int print_channel_pressure(Int value, Run& run) {
  run.out.lit(" v=");
  run.out.dec(value);
  return value;
}

}  // namespace trovink::TROVINK_NS
