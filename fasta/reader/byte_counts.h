#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace fasplice {

// Number of bytes for which `matches` holds. These counts run over every byte that a scan reads or
// a splice copies, so with SSE2 they take 16 bytes at a time: `matches_lanes` gives -1 in each
// lane that matches, and the lanes are summed before they can overflow.
template <class MatchesLanes, class Matches>
std::size_t count_matching(const char* bytes, std::size_t size, MatchesLanes matches_lanes,
                           Matches matches) {
  std::size_t total = 0;
#ifdef __SSE2__
  constexpr std::size_t kLane = 16;
  constexpr std::size_t kStepsBeforeOverflow = 255;
  while (size >= kLane) {
    const std::size_t steps = std::min(size / kLane, kStepsBeforeOverflow);
    __m128i counts = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      counts = _mm_sub_epi8(counts, matches_lanes(block));
      bytes += kLane;
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    total += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    size -= steps * kLane;
  }
#else
  (void)matches_lanes;
#endif
  for (std::size_t i = 0; i < size; ++i) total += matches(bytes[i]);
  return total;
}

// Number of bytes outside visible ASCII (0x21 to 0x7E).
inline std::size_t count_invisible(const char* bytes, std::size_t size) {
  return count_matching(
      bytes, size,
      [](auto block) {
#ifdef __SSE2__
        // As signed bytes, visible ASCII is 33 to 126: everything below (bytes from 0x80 are
        // negative) or above is invisible.
        return _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x21)),
                            _mm_cmpgt_epi8(block, _mm_set1_epi8(0x7e)));
#else
        return block;
#endif
      },
      [](char byte) { return static_cast<unsigned char>(byte - 0x21) > 0x7E - 0x21; });
}

struct LineEndCounts {
  std::size_t line_feeds = 0;
  std::size_t carriage_returns = 0;
};

// Line feeds and carriage returns, counted in one pass: checking a block's line ends reads every
// byte once instead of once per kind.
inline LineEndCounts count_line_ends(const char* bytes, std::size_t size) {
  LineEndCounts counts;
#ifdef __SSE2__
  constexpr std::size_t kLane = 16;
  constexpr std::size_t kStepsBeforeOverflow = 255;
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  auto lane_total = [](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  };
  while (size >= kLane) {
    const std::size_t steps = std::min(size / kLane, kStepsBeforeOverflow);
    __m128i line_feeds = _mm_setzero_si128();
    __m128i carriage_returns = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      line_feeds = _mm_sub_epi8(line_feeds, _mm_cmpeq_epi8(block, line_feed));
      carriage_returns = _mm_sub_epi8(carriage_returns, _mm_cmpeq_epi8(block, carriage_return));
      bytes += kLane;
    }
    counts.line_feeds += lane_total(line_feeds);
    counts.carriage_returns += lane_total(carriage_returns);
    size -= steps * kLane;
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    counts.line_feeds += bytes[i] == '\n';
    counts.carriage_returns += bytes[i] == '\r';
  }
  return counts;
}

}  // namespace fasplice
