// Bytes into the writer's buffer: its byte type and the stores that the
// texts and numbers are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trovink::detail {


// The writer's buffer holds char8_t, a type that aliases nothing else: a
// store into the buffer cannot change the writer's position or any other
// state, so the compiler keeps those in registers across a run of pieces.
// (A char store, memcpy included, may change any object, and would force a
// reload after every byte written.)  So every byte goes in as a char8_t store
// of a value held in a register, and the tables below hold their pieces as
// integers, least significant byte first.
using Out = char8_t;

// Stores the N low bytes of v at p, lowest first; the compiler makes one
// store of them.
template <std::size_t N, typename U>
inline void store(Out* p, U v) {
  // Unrolled at any optimisation level, so that the bytes merge into one store.
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) p[k] = static_cast<Out>(v >> (8 * k));
}

// The N bytes at s as an integer, first byte lowest.
template <typename U>
inline U load(const char* s) {
  if constexpr (std::endian::native == std::endian::little) {
    U v;
    std::memcpy(&v, s, sizeof v);
    return v;
  } else {
    U v = 0;
    for (std::size_t k = 0; k < sizeof v; ++k) v |= static_cast<U>(static_cast<unsigned char>(s[k])) << (8 * k);
    return v;
  }
}

// Copies n bytes from s to p in a few overlapping blocks, never reading past
// s + n.  For a constant n (a constant text) the compiler keeps only the
// stores it needs.
inline void put(Out* p, const char* s, std::size_t n) {
  if (n >= 8) {
    if (n > 32) [[unlikely]] {
      std::memcpy(p, s, n);
      return;
    }
    store<8>(p, load<std::uint64_t>(s));
    if (n > 16) store<8>(p + 8, load<std::uint64_t>(s + 8));
    if (n > 24) store<8>(p + 16, load<std::uint64_t>(s + 16));
    if (n > 8) store<8>(p + n - 8, load<std::uint64_t>(s + n - 8));
  } else if (n >= 4) {
    store<4>(p, load<std::uint32_t>(s));
    store<4>(p + n - 4, load<std::uint32_t>(s + n - 4));
  } else if (n >= 2) {
    store<2>(p, load<std::uint16_t>(s));
    store<2>(p + n - 2, load<std::uint16_t>(s + n - 2));
  } else if (n == 1) {
    p[0] = static_cast<Out>(s[0]);
  }
}

}  // namespace trovink::detail
