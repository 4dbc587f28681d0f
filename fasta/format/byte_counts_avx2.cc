// Built with -mavx2 on x86-64 (see CMakeLists.txt); byte_counts.cc calls these only where the
// processor has AVX2.
#if defined(__x86_64__) && defined(__AVX2__)

#include <immintrin.h>

#include "fasta/format/byte_counts_in_lanes.h"

namespace fasplice::byte_counts {
namespace {

struct Avx2Lanes {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;
  // The unaligned load lets `bytes` start at any address.
  static Vector load(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const Vector*>(bytes));
  }
  static Vector zero() { return _mm256_setzero_si256(); }
  static Vector repeat(char byte) { return _mm256_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
  // As signed bytes, visible ASCII is 33 to 126.
  static Vector invisible(Vector block) {
    // AVX2 compares signed bytes only for equal and greater, so "below 0x21" is written with its
    // operands swapped. A byte of 0x80 is -128 and is caught here, while 0x7f is 127 and is caught
    // by the second comparison.
    return _mm256_or_si256(_mm256_cmpgt_epi8(repeat(0x21), block),
                           _mm256_cmpgt_epi8(block, repeat(0x7e)));
  }
  // Each group of 8 bytes is added into its own 64-bit number, and the four are then added up.
  // With all 32 lanes at 255 that is 4 * 2040 = 8160, far beyond what a byte lane could hold.
  static std::size_t sum(Vector counts) {
    const Vector sums = _mm256_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
  }
};

}  // namespace

std::size_t count_invisible_avx2(const char* bytes, std::size_t size) {
  return count_invisible_in<Avx2Lanes>(bytes, size);
}

LineEndCounts count_line_ends_avx2(const char* bytes, std::size_t size) {
  return count_line_ends_in<Avx2Lanes>(bytes, size);
}

}  // namespace fasplice::byte_counts

#endif
