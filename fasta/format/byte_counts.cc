/*
 * Counts invisible bytes and line ends in a block of memory. A public call goes through a function
 * pointer, set once, to either the narrow or the AVX2 build of the same templates in
 * byte_counts_in_lanes.h. A `Lanes` type gives those templates their vector operations: SSE2 here
 * where it is available, else single bytes.
 */
#include "fasta/format/byte_counts.h"

#include "base/cpu/processor.h"
#include "base/cpu/sse2_bytes.h"
#include "fasta/format/byte_counts_in_lanes.h"

namespace fasplice {
namespace byte_counts {

// In byte_counts_avx2.cc.
std::size_t count_invisible_avx2(const char* bytes, std::size_t size);
LineEndCounts count_line_ends_avx2(const char* bytes, std::size_t size);

namespace {

#if FASPLICE_SSE2
struct Sse2Lanes {
  using Vector = sse2::Bytes;
  static constexpr std::size_t kWidth = sse2::kWidth;
  static Vector load(const char* bytes) { return sse2::load(bytes); }
  static Vector zero() { return _mm_setzero_si128(); }
  static Vector repeat(char byte) { return sse2::repeat(byte); }
  static Vector equal(Vector a, Vector b) { return sse2::equal(a, b); }
  // A match is 0xff in its lane, which is -1, so subtracting the mask adds 1: 4 - 0xff wraps to 5.
  static Vector sub(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
  // As signed bytes, visible ASCII is 33 to 126: everything below (bytes from 0x80 are negative)
  // or above is invisible.
  static Vector invisible(Vector block) {
    return _mm_or_si128(_mm_cmplt_epi8(block, repeat(0x21)), _mm_cmpgt_epi8(block, repeat(0x7e)));
  }
  // The sum of absolute differences from zero adds each half's 8 bytes into a 64-bit number, so
  // nothing overflows: 16 lanes at 255 give 2040 + 2040 = 4080.
  static std::size_t sum(Vector counts) {
    const Vector sums = _mm_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};
using NarrowLanes = Sse2Lanes;
#else
// One byte at a time.
struct ByteLanes {
  using Vector = unsigned char;
  // With a width of 1, in_rounds leaves no rest, and the templates' tail loops do not run.
  static constexpr std::size_t kWidth = 1;
  static Vector load(const char* bytes) { return static_cast<Vector>(*bytes); }
  static Vector zero() { return 0; }
  static Vector repeat(char byte) { return static_cast<Vector>(byte); }
  // Must be 0xff, not 1, to act like a vector mask: sub(0, 0xff) wraps to 1.
  static Vector equal(Vector a, Vector b) { return a == b ? 0xff : 0; }
  static Vector sub(Vector a, Vector b) { return static_cast<Vector>(a - b); }
  static Vector invisible(Vector block) { return is_invisible(block) ? 0xff : 0; }
  static std::size_t sum(Vector counts) { return counts; }
};
using NarrowLanes = ByteLanes;
#endif

using InvisibleCount = std::size_t (*)(const char*, std::size_t);
using LineEndCount = LineEndCounts (*)(const char*, std::size_t);

const InvisibleCount invisible_count =
    FASPLICE_FOR_THIS_PROCESSOR(count_invisible_narrow, count_invisible_avx2);
const LineEndCount line_end_count =
    FASPLICE_FOR_THIS_PROCESSOR(count_line_ends_narrow, count_line_ends_avx2);

}  // namespace

std::size_t count_invisible_narrow(const char* bytes, std::size_t size) {
  return count_invisible_in<NarrowLanes>(bytes, size);
}

LineEndCounts count_line_ends_narrow(const char* bytes, std::size_t size) {
  return count_line_ends_in<NarrowLanes>(bytes, size);
}

}  // namespace byte_counts

std::size_t count_invisible(const char* bytes, std::size_t size) {
  return byte_counts::invisible_count(bytes, size);
}

LineEndCounts count_line_ends(const char* bytes, std::size_t size) {
  return byte_counts::line_end_count(bytes, size);
}

}  // namespace fasplice
