// The meta events: status FF.
//
// A meta event is its type (read by the track loop), a length and that many
// data bytes.  The decoder reads the whole event before it prints the label,
// so the track-end lines that read_byte prints while the data is read stand
// between the length and the label.
#include <array>
#include <cstdint>

#include "decode/number.h"
#include "decode/run.h"
#include "form/tempo.h"
#include "form/words.h"

namespace trovink::TROVINK_NS {

namespace {

enum class Form : std::uint8_t { listing, text, tempo };

struct Kind {
  Lit label;  // always eight characters
  Form form;
};

// The kinds of meta event by type; every type not named here is "other  =".
struct TypedKind {
  int type;
  Kind kind;
};
constexpr TypedKind kNamedKinds[] = {
    {0x00, {form::kSeqPtn, Form::listing}},        {0x01, {form::kTextLabel, Form::text}},
    {0x02, {form::kCopyright, Form::text}},        {0x03, {form::kTrackName, Form::text}},
    {0x04, {form::kInstrument, Form::text}},       {0x05, {form::kLyric, Form::text}},
    {0x06, {form::kMarker, Form::text}},           {0x07, {form::kCuePoint, Form::text}},
    {0x08, {form::kUndefinedText, Form::text}},    {0x20, {form::kChannelPrefix, Form::listing}},
    {0x21, {form::kPort, Form::listing}},          {0x2F, {form::kEndOfTrack, Form::listing}},
    {0x51, {form::kTempo, Form::tempo}},           {0x54, {form::kSmpte, Form::listing}},
    {0x58, {form::kBeat, Form::listing}},          {0x59, {form::kScale, Form::listing}},
    {0x7F, {form::kOriginal, Form::listing}},
};
constexpr Kind kOther{form::kOtherLabel, Form::listing};
// The same types, labels and forms as the form's table.
static_assert([] {
  if (std::size(kNamedKinds) != std::size(form::kMetaLabels)) return false;
  for (std::size_t i = 0; i < std::size(kNamedKinds); ++i)
    if (kNamedKinds[i].type != form::kMetaLabels[i].type ||
        std::string_view(kNamedKinds[i].kind.label.data(), kNamedKinds[i].kind.label.size()) != form::kMetaLabels[i].label ||
        (kNamedKinds[i].kind.form == Form::text) != form::kMetaLabels[i].text)
      return false;
  return true;
}());

// Type 0 to 255 -> its index in kNamedKinds, or kNone.
constexpr std::uint8_t kNone = 0xFF;
constexpr std::array<std::uint8_t, 256> kKindIndex = [] {
  std::array<std::uint8_t, 256> index{};
  index.fill(kNone);
  for (std::size_t i = 0; i < std::size(kNamedKinds); ++i)
    index[static_cast<std::size_t>(kNamedKinds[i].type)] = static_cast<std::uint8_t>(i);
  return index;
}();

const Kind& kind_of(Int type) {
  if (type < 0 || type > 0xFF) return kOther;  // -1: the file ended before the type
  const std::uint8_t i = kKindIndex[static_cast<std::size_t>(type)];
  return i == kNone ? kOther : kNamedKinds[i].kind;
}

// The buffer keeps the first 1024 data bytes; the terminating 0 takes the
// place of the 1024th, so at most 1023 of them are printed.
constexpr ULong kStored = 1024;
constexpr ULong kShown = kStored - 1;

// " (%ld) MM=%f": the tempo in microseconds per quarter note and the quarter
// notes per minute that it gives.
void print_tempo(Run& run) {
  const auto& b = run.capture_buffer;
  const ULong tempo = (ULong{b[0]} << 16) | (ULong{b[1]} << 8) | ULong{b[2]};
  char text[form::kTempoTextSize];
  run.out.chars(text, form::tempo_text(text, tempo));
}

}  // namespace

Int print_meta(Int type, Run& run) {
  Writer& out = run.out;
  out.lit("t=x");
  out.hex(hex_bits(type), 2);

  // The length: a variable-length quantity, unsigned 32 bits, high bits lost.
  ULong length = 0;
  if (!read_number([&] { return read_byte(run); }, length)) return -1;
  out.lit(" l=x");
  out.hex(length, 2);
  out.lit(" ");

  // The data.  A file may announce far more than it holds: at end of input
  // the event stops with the -1 just read, stored as 0xFF like any value.
  ULong count = 0;  // values read, the -1 at end of input included
  Int c = 0;  // with no data, the length's last byte: 0 for a length of 0
  while (count < length) {
    c = read_byte(run);
    if (count < kStored) run.capture_buffer[count] = static_cast<unsigned char>(c);
    ++count;
    if (c == -1) break;
  }
  const ULong kept = count < kShown ? count : kShown;
  run.capture_buffer[kept] = 0;

  const Kind& kind = kind_of(type);
  out.lit(kind.label);
  if (kind.form == Form::text) {
    out.text(reinterpret_cast<const char*>(run.capture_buffer.data()));
  } else {
    for (ULong i = 0; i < kept; ++i) out.space_hex2(run.capture_buffer[i]);
    if (kind.form == Form::tempo) print_tempo(run);
  }
  return c;
}

}  // namespace trovink::TROVINK_NS
