// Built with -mavx2 on x86-64 (see CMakeLists.txt); line_tabs.cc calls it only where the
// processor has AVX2.
#if defined(__x86_64__) && defined(__AVX2__)

#include <immintrin.h>

#include "base/text/line_tabs_scan.h"

namespace fasplice {
namespace {

// Two 32-byte halves give one 64-bit mask for the feeds and one for the tabs; the loads are
// unaligned, as a line may start at any address.
struct Avx2Marks {
  static void mark(const char* bytes, std::uint64_t& feeds, std::uint64_t& tabs) {
    const __m256i feed = _mm256_set1_epi8('\n');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    const auto bits = [](__m256i chunk, __m256i byte) {
      // The cast to unsigned matters: a match in byte 31 makes the int negative, and widening it
      // with its sign would set bits 32 to 63 too.
      return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, byte)));
    };
    feeds = bits(low, feed) | std::uint64_t{bits(high, feed)} << 32;
    tabs = bits(low, tab) | std::uint64_t{bits(high, tab)} << 32;
  }
};

}  // namespace

std::size_t scan_line_avx2(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  return line_tabs_scan::scan_line<Avx2Marks>(line, from, size, tabs);
}

}  // namespace fasplice

#endif
