#pragma once

// Sixteen bytes at a time with SSE2, which every x86-64 processor has: the narrow builds of the
// byte scans, and the searches that have no AVX2 build. Not for the *_avx2.cc files, which must
// define no function that other files define too.
#if defined(__SSE2__)
#define FASPLICE_SSE2 1

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace fasplice::sse2 {

using Bytes = __m128i;
constexpr std::size_t kWidth = 16;

inline Bytes load(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const Bytes*>(bytes));
}
inline Bytes repeat(char byte) { return _mm_set1_epi8(byte); }
// 0xff where the bytes are equal, 0 elsewhere.
inline Bytes equal(Bytes a, Bytes b) { return _mm_cmpeq_epi8(a, b); }
inline Bytes both(Bytes a, Bytes b) { return _mm_and_si128(a, b); }
// Bit i: the top bit of byte i.
inline std::uint32_t bits(Bytes marks) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(marks));
}

}  // namespace fasplice::sse2

#else
#define FASPLICE_SSE2 0
#endif
