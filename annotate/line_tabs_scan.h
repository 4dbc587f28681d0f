#pragma once

// The loop of scan_line(), written once over a type that marks the line feeds and the tabs of 64
// bytes (bit i: byte i): built for SSE2 and for AVX2. Include only from their .cc files.

#include <bit>
#include <cstdint>

#include "annotate/line_tabs.h"

namespace fasplice::line_tabs_scan {

// Adds the tabs marked by the bits of `mask` (bit i: byte `offset + i`).
inline void add_tabs(std::uint64_t mask, std::size_t offset, LineTabs& tabs) {
  for (; mask != 0 && tabs.count < LineTabs::kKept; mask &= mask - 1) {
    tabs.at[tabs.count++] = static_cast<std::uint32_t>(offset + std::countr_zero(mask));
  }
  tabs.count += static_cast<std::size_t>(std::popcount(mask));
}

template <typename Marks64>
std::size_t scan_line(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  std::size_t at = from;
  for (; at + 64 <= size; at += 64) {
    std::uint64_t feeds, tab_mask;
    Marks64::mark(line + at, feeds, tab_mask);
    if (feeds != 0) {
      add_tabs(tab_mask & ((feeds & -feeds) - 1), at, tabs);
      return at + static_cast<std::size_t>(std::countr_zero(feeds));
    }
    if (tab_mask != 0) add_tabs(tab_mask, at, tabs);
  }
  // The last bytes of a buffer, a byte at a time.
  for (; at < size; ++at) {
    if (line[at] == '\n') return at;
    if (line[at] == '\t') add_tabs(1, at, tabs);
  }
  return size;
}

}  // namespace fasplice::line_tabs_scan
