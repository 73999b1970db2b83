// The channel decoders.  Notes and pitch bends are most of any file's events:
// their decoders are defined here, inline, so that the track loop runs them
// without a call and keeps the writer's position in a register.
#pragma once

#include <array>
#include <string_view>

#include "form/channel_names.h"
#include "decode/run.h"

namespace trovink::TROVINK_NS {

// 8n, 9n, An and En: print_note and print_pitch_bend below, written through
// the track loop's cursor.
Int print_control_change(Int number, Run& run);   // Bn: reads 1 byte
Int print_program_change(Int program, Run& run);  // Cn: reads nothing
Int print_channel_pressure(Int value, Run& run);  // Dn: reads nothing

namespace fields {

// The fields of the channel messages as pieces, by byte value: 0 to 255 go
// out as one fixed-size copy each.  The end of input (-1) takes the general
// path (print_byte_field).
using BytePieces = std::array<Piece, 256>;

// label, then "%2x" of every byte value.
consteval BytePieces hex_pieces(std::string_view label) {
  BytePieces t{};
  for (int v = 0; v < 256; ++v) {
    char s[16] = {};
    std::size_t n = 0;
    for (char c : label) s[n++] = c;
    s[n++] = v < 16 ? ' ' : detail::kHexDigits[v >> 4];
    s[n++] = detail::kHexDigits[v & 15];
    t[static_cast<std::size_t>(v)] = Piece(std::string_view(s, n));
  }
  return t;
}

// label, then "%3d" of every byte value, then `tail`.
consteval BytePieces dec3_pieces(std::string_view label, std::string_view tail) {
  BytePieces t{};
  for (int v = 0; v < 256; ++v) {
    char s[16] = {};
    std::size_t n = 0;
    for (char c : label) s[n++] = c;
    n += static_cast<std::size_t>(detail::decimal_text(s + n, static_cast<std::uint32_t>(v), 3));
    for (char c : tail) s[n++] = c;
    t[static_cast<std::size_t>(v)] = Piece(std::string_view(s, n));
  }
  return t;
}

inline constexpr BytePieces kKeyPieces = hex_pieces(" k=x");
inline constexpr BytePieces kSecondPieces = hex_pieces(" v=x");
inline constexpr BytePieces kLeastPieces = hex_pieces(" l=x");
inline constexpr BytePieces kMostPieces = hex_pieces(" m=x");
inline constexpr BytePieces kControllerPieces = dec3_pieces(" p=", "");
inline constexpr BytePieces kValuePieces = dec3_pieces(" v=", " ");
inline constexpr std::size_t kHexFieldSize = uniform_size(kKeyPieces);
static_assert(uniform_size(kSecondPieces) == kHexFieldSize && uniform_size(kLeastPieces) == kHexFieldSize &&
              uniform_size(kMostPieces) == kHexFieldSize);
inline constexpr std::size_t kControllerFieldSize = uniform_size(kControllerPieces);
inline constexpr std::size_t kValueFieldSize = uniform_size(kValuePieces);

// "  %s%d" after the second byte's piece: the note name and octave by key + 1,
// so that the end of input (-1) has its entry, with no name and octave -1.
inline constexpr std::array<Piece, 257> kNoteNamePieces = []() consteval {
  std::array<Piece, 257> t{};
  for (int key = -1; key < 256; ++key) {
    char s[8] = {' ', ' '};
    const std::size_t n = 2 + form::note_text(s + 2, key);
    t[static_cast<std::size_t>(key + 1)] = Piece(std::string_view(s, n));
  }
  return t;
}();

// A field of one byte as read_byte gave it: its piece, every piece of the
// table `size` bytes long, or for the end of input the label and -1 in the
// field's own form.
enum class Form : unsigned char { hex2, dec3 };
template <typename Out>  // Writer or Writer::Cursor
inline void print_byte_field(Out& out, const BytePieces& pieces, std::size_t size, Lit label, Form form, Int v) {
  if (v >= 0) {
    out.piece(pieces[static_cast<std::size_t>(v)], size);
    return;
  }
  out.lit(label);
  if (form == Form::hex2)
    out.hex(hex_bits(v), 2);
  else
    out.dec(v, 3);
}

}  // namespace fields

// " k=x%2x v=x%2x  %s%d": key, second byte, note name and octave.  Division
// and remainder are signed: keys 128 to 255 reach octaves 9 to 20, and the
// end of input (-1) has no name and the octave -1.
[[gnu::always_inline]] inline Int print_note(Int key, Run& run, TrackLine& line) {
  using namespace fields;
  Writer::Cursor& out = line.out;
  print_byte_field(out, kKeyPieces, kHexFieldSize, " k=x", Form::hex2, key);
  const Int second = read_byte(run, line);
  print_byte_field(out, kSecondPieces, kHexFieldSize, " v=x", Form::hex2, second);
  out.piece(kNoteNamePieces[static_cast<std::size_t>(key + 1)]);
  return second;
}

[[gnu::always_inline]] inline Int print_pitch_bend(Int least, Run& run, TrackLine& line) {
  using namespace fields;
  Writer::Cursor& out = line.out;
  print_byte_field(out, kLeastPieces, kHexFieldSize, " l=x", Form::hex2, least);
  const Int most = read_byte(run, line);
  print_byte_field(out, kMostPieces, kHexFieldSize, " m=x", Form::hex2, most);
  out.lit(" ;bend=");
  out.dec(wrap_int(static_cast<std::uint32_t>(least + most * 128 - 8192)));
  return most;
}

}  // namespace trovink::TROVINK_NS
