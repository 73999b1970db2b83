// The integer widths of the two programs.
//
// trovink is a 32-bit console program: its plain integers are 32 bits wide.
// trovink16 is the same program with the widths of a 16-bit DOS build: its
// plain integers are 16 bits wide and its long integers 32 bits.  Every source
// file of the listing is compiled once per program with TROVINK_INT_BITS set
// to 32 or 16; this header is the only place that looks at it.  The code of
// each program lives in its own namespace (trovink::i32, trovink::i16), so
// that one test binary or fuzzer can hold both.
#pragma once

#include <cstdint>
#include <type_traits>

#ifndef TROVINK_INT_BITS
#define TROVINK_INT_BITS 32
#endif

#if TROVINK_INT_BITS == 32
#define TROVINK_NS i32
#elif TROVINK_INT_BITS == 16
#define TROVINK_NS i16
#else
#error "TROVINK_INT_BITS must be 32 or 16"
#endif

namespace trovink::TROVINK_NS {

#if TROVINK_INT_BITS == 32
using Int = std::int32_t;  // C's int
#else
using Int = std::int16_t;  // C's int on a 16-bit DOS compiler
#endif
using UInt = std::make_unsigned_t<Int>;  // C's unsigned
using Long = std::int32_t;                // C's long, 32 bits in both
using ULong = std::uint32_t;              // C's unsigned long

inline constexpr int int_bits = TROVINK_INT_BITS;

// Conversions that wrap as the C program's arithmetic does: the value is
// taken modulo 2^width and read back as a signed number.
constexpr Int wrap_int(std::uint32_t v) { return static_cast<Int>(static_cast<UInt>(v)); }
constexpr Long wrap_long(std::uint32_t v) { return static_cast<Long>(v); }

// What a hexadecimal conversion prints for a plain integer: its bits as an
// unsigned number of the same width, so -1 is ffffffff or ffff.
constexpr std::uint32_t hex_bits(Int v) { return static_cast<UInt>(v); }

}  // namespace trovink::TROVINK_NS
