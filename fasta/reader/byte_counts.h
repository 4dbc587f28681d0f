#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace fasplice {

// Number of bytes outside visible ASCII (0x21 to 0x7E). It runs over every byte of a file during
// a scan, so it counts 16 bytes at a time in byte-wide lanes, summed before they can overflow.
inline std::size_t count_invisible(const char* bytes, std::size_t size) {
  std::size_t total = 0;
#ifdef __SSE2__
  constexpr std::size_t kLane = 16;
  constexpr std::size_t kStepsBeforeOverflow = 255;
  // As signed bytes, visible ASCII is 33 to 126: everything below (bytes from 0x80 are negative)
  // or above is invisible.
  const __m128i below = _mm_set1_epi8(0x21);
  const __m128i above = _mm_set1_epi8(0x7e);
  while (size >= kLane) {
    const std::size_t steps = std::min(size / kLane, kStepsBeforeOverflow);
    __m128i counts = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      const __m128i invisible =
          _mm_or_si128(_mm_cmplt_epi8(block, below), _mm_cmpgt_epi8(block, above));
      counts = _mm_sub_epi8(counts, invisible);  // a match is -1
      bytes += kLane;
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    total += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    size -= steps * kLane;
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    total += static_cast<unsigned char>(bytes[i] - 0x21) > 0x7E - 0x21;
  }
  return total;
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
