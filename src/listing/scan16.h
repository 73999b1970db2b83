// Sixteen bytes at a time: the few vector steps that the line pump takes
// (pump.cpp), for each target that has them.  SSE2 (every x86-64) and
// WebAssembly's SIMD128 give the same operations; elsewhere TROVINK_SCAN16
// is 0 and the pump goes a byte at a time (as it does with
// TROVINK_NO_SCAN16 defined, to test that way).
#pragma once

#if defined(TROVINK_NO_SCAN16)
#define TROVINK_SCAN16 0
#elif defined(__SSE2__)
#include <emmintrin.h>
#define TROVINK_SCAN16 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TROVINK_SCAN16 1
#else
#define TROVINK_SCAN16 0
#endif

namespace trovink::listing::scan16 {

#if TROVINK_SCAN16 && defined(__SSE2__)

using V = __m128i;
inline V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline V splat(char c) { return _mm_set1_epi8(c); }
inline V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
// a < b, as signed bytes (so every byte of 0x80 and above is below 0x20).
inline V less(V a, V b) { return _mm_cmplt_epi8(a, b); }
inline V either(V a, V b) { return _mm_or_si128(a, b); }
inline V both(V a, V b) { return _mm_and_si128(a, b); }
// b and not a.
inline V but_not(V a, V b) { return _mm_andnot_si128(a, b); }
// The top bit of each byte, byte i as bit i.
inline unsigned mask(V v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

#elif TROVINK_SCAN16

using V = v128_t;
inline V load(const void* p) { return wasm_v128_load(p); }
inline void store(void* p, V v) { wasm_v128_store(p, v); }
inline V splat(char c) { return wasm_i8x16_splat(c); }
inline V eq(V a, V b) { return wasm_i8x16_eq(a, b); }
inline V less(V a, V b) { return wasm_i8x16_lt(a, b); }
inline V either(V a, V b) { return wasm_v128_or(a, b); }
inline V both(V a, V b) { return wasm_v128_and(a, b); }
inline V but_not(V a, V b) { return wasm_v128_andnot(b, a); }
inline unsigned mask(V v) { return static_cast<unsigned>(wasm_i8x16_bitmask(v)); }

#endif

}  // namespace trovink::listing::scan16
