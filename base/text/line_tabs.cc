#include "base/text/line_tabs.h"

#include "base/text/line_tabs_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fasplice {

#if defined(__x86_64__) && defined(__GNUC__)
// In line_tabs_avx2.cc.
std::size_t scan_line_avx2(const char* line, std::size_t from, std::size_t size, LineTabs& tabs);
#endif

namespace {

#if defined(__SSE2__)
struct Sse2Marks {
  static void mark(const char* bytes, std::uint64_t& feeds, std::uint64_t& tabs) {
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    feeds = 0;
    tabs = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
      const auto bits = [&](__m128i byte) {
        return std::uint64_t{
                   static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, byte)))}
               << (16 * part);
      };
      feeds |= bits(feed);
      tabs |= bits(tab);
    }
  }
};
using NarrowMarks = Sse2Marks;
#else
struct ByteMarks {
  static void mark(const char* bytes, std::uint64_t& feeds, std::uint64_t& tabs) {
    feeds = 0;
    tabs = 0;
    for (int i = 0; i < 64; ++i) {
      feeds |= std::uint64_t{bytes[i] == '\n'} << i;
      tabs |= std::uint64_t{bytes[i] == '\t'} << i;
    }
  }
};
using NarrowMarks = ByteMarks;
#endif

using ScanFunction = std::size_t (*)(const char*, std::size_t, std::size_t, LineTabs&);

ScanFunction chosen_scan() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return scan_line_avx2;
#endif
  return line_tabs_scan::scan_line<NarrowMarks>;
}

const ScanFunction scan = chosen_scan();

}  // namespace

std::size_t scan_line_narrow(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  return line_tabs_scan::scan_line<NarrowMarks>(line, from, size, tabs);
}

std::size_t scan_line(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  return scan(line, from, size, tabs);
}

LineTabs tabs_of(const char* line, std::size_t size) {
  LineTabs tabs;
  for (std::size_t from = 0; from < size;) {
    // A line feed inside the text (possible in a test's text) is passed over as any byte.
    from = scan_line(line, from, size, tabs) + 1;
  }
  return tabs;
}

std::string_view column_of(std::string_view text, const LineTabs& tabs, std::size_t index) {
  const std::size_t begin = index == 0 ? 0 : tabs.at[index - 1] + 1;
  const std::size_t end = index < tabs.count ? tabs.at[index] : text.size();
  return text.substr(begin, end - begin);
}

}  // namespace fasplice
