#include "fasta/format/byte_counts.h"

#include "fasta/format/byte_counts_in_lanes.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace fasplice {
namespace byte_counts {
namespace {

#ifdef __SSE2__
struct Sse2Lanes {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Vector load(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const Vector*>(bytes));
  }
  static Vector zero() { return _mm_setzero_si128(); }
  static Vector repeat(char byte) { return _mm_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
  // As signed bytes, visible ASCII is 33 to 126: everything below (bytes from 0x80 are negative)
  // or above is invisible.
  static Vector invisible(Vector block) {
    return _mm_or_si128(_mm_cmplt_epi8(block, repeat(0x21)), _mm_cmpgt_epi8(block, repeat(0x7e)));
  }
  static std::size_t sum(Vector counts) {
    const Vector sums = _mm_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};
#else
// One byte at a time.
struct ByteLanes {
  using Vector = unsigned char;
  static constexpr std::size_t kWidth = 1;
  static Vector load(const char* bytes) { return static_cast<Vector>(*bytes); }
  static Vector zero() { return 0; }
  static Vector repeat(char byte) { return static_cast<Vector>(byte); }
  static Vector equal(Vector a, Vector b) { return a == b ? 0xff : 0; }
  static Vector sub(Vector a, Vector b) { return static_cast<Vector>(a - b); }
  static Vector invisible(Vector block) { return is_invisible(block) ? 0xff : 0; }
  static std::size_t sum(Vector counts) { return counts; }
};
#endif

#ifdef __SSE2__
using NarrowLanes = Sse2Lanes;
#else
using NarrowLanes = ByteLanes;
#endif

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
// In byte_counts_avx2.cc, compiled for AVX2: call only where the processor has it.
std::size_t count_invisible_avx2(const char* bytes, std::size_t size);
LineEndCounts count_line_ends_avx2(const char* bytes, std::size_t size);

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

std::size_t count_invisible_narrow(const char* bytes, std::size_t size) {
  return count_invisible_in<NarrowLanes>(bytes, size);
}

LineEndCounts count_line_ends_narrow(const char* bytes, std::size_t size) {
  return count_line_ends_in<NarrowLanes>(bytes, size);
}

}  // namespace byte_counts

std::size_t count_invisible(const char* bytes, std::size_t size) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (byte_counts::has_avx2()) return byte_counts::count_invisible_avx2(bytes, size);
#endif
  return byte_counts::count_invisible_narrow(bytes, size);
}

LineEndCounts count_line_ends(const char* bytes, std::size_t size) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (byte_counts::has_avx2()) return byte_counts::count_line_ends_avx2(bytes, size);
#endif
  return byte_counts::count_line_ends_narrow(bytes, size);
}

}  // namespace fasplice
