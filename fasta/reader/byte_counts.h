#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace fasplice {

// Number of bytes outside visible ASCII (0x21 to 0x7E). A plain loop, which the compiler
// vectorises; it runs over every byte of a file during a scan.
inline std::size_t count_invisible(const char* bytes, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    count += static_cast<unsigned char>(bytes[i] - 0x21) > 0x7E - 0x21;
  }
  return count;
}

// Number of bytes equal to `wanted`. It runs over every byte that a splice copies, so it counts
// 16 bytes at a time in byte-wide lanes, summed before they can overflow.
inline std::size_t count_byte(const char* bytes, std::size_t size, char wanted) {
  std::size_t total = 0;
#ifdef __SSE2__
  constexpr std::size_t kLane = 16;
  constexpr std::size_t kStepsBeforeOverflow = 255;
  const __m128i pattern = _mm_set1_epi8(wanted);
  while (size >= kLane) {
    const std::size_t steps = std::min(size / kLane, kStepsBeforeOverflow);
    __m128i counts = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, pattern));  // a match is -1
      bytes += kLane;
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    total += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    size -= steps * kLane;
  }
#endif
  for (std::size_t i = 0; i < size; ++i) total += bytes[i] == wanted;
  return total;
}

}  // namespace fasplice
