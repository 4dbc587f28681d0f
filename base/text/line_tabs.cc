/*
 * Finds a line's end and its tabs, 64 bytes at a time, and cuts columns from the offsets found. A
 * marking type turns each block into two bit masks, the shared loop reads them, and scan_line()
 * goes through a function pointer to the build that suits the processor. Scans add to the LineTabs
 * they are given, so a line that arrives in parts can be scanned on from where the last scan
 * stopped.
 */
#include "base/text/line_tabs.h"

#include "base/cpu/processor.h"
#include "base/cpu/sse2_bytes.h"
#include "base/text/line_tabs_scan.h"

namespace fasplice {

// In line_tabs_avx2.cc.
std::size_t scan_line_avx2(const char* line, std::size_t from, std::size_t size, LineTabs& tabs);

namespace {

#if FASPLICE_SSE2
struct Sse2Marks {
  static void mark(const char* bytes, std::uint64_t& feeds, std::uint64_t& tabs) {
    const sse2::Bytes feed = sse2::repeat('\n');
    const sse2::Bytes tab = sse2::repeat('\t');
    feeds = 0;
    tabs = 0;
    for (std::size_t part = 0; part < 64 / sse2::kWidth; ++part) {
      const sse2::Bytes chunk = sse2::load(bytes + sse2::kWidth * part);
      const auto bits = [&](sse2::Bytes byte) {
        // Widened before the shift, which can pass 32 bits: byte 5 of the 16-byte chunk 2 becomes
        // bit 37.
        return std::uint64_t{sse2::bits(sse2::equal(chunk, byte))} << (sse2::kWidth * part);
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

// Chosen once, so a scan costs one indirect call and no check of the processor.
const ScanFunction scan = FASPLICE_FOR_THIS_PROCESSOR(scan_line_narrow, scan_line_avx2);

}  // namespace

std::size_t scan_line_narrow(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  return line_tabs_scan::scan_line<NarrowMarks>(line, from, size, tabs);
}

std::size_t scan_line(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  return scan(line, from, size, tabs);
}

LineTabs tabs_of(const char* line, std::size_t size) {
  LineTabs tabs;
  // A scan that finds no feed returns `size`, and the 1 added then ends the loop.
  for (std::size_t from = 0; from < size;) {
    // A line feed inside the text (possible in a test's text) is passed over as any byte.
    from = scan_line(line, from, size, tabs) + 1;
  }
  return tabs;
}

std::string_view column_of(std::string_view text, const LineTabs& tabs, std::size_t index) {
  // In "a\tb" the tab is at 1: column 0 spans [0, 1), and column 1 begins at 2 and ends with the
  // text at 3.
  const std::size_t begin = index == 0 ? 0 : tabs.at[index - 1] + 1;
  const std::size_t end = index < tabs.count ? tabs.at[index] : text.size();
  return text.substr(begin, end - begin);
}

}  // namespace fasplice
