#pragma once

// The loop of scan_line(), written once over a type that marks the line feeds and the tabs of 64
// bytes (bit i: byte i): built for SSE2 and for AVX2. Include only from their .cc files.
//
// Each build must keep its own copy of every function here, or the linker may keep the AVX2 one
// for both: the functions are static, the template is instantiated only with a type of the
// including file's unnamed namespace, and the bit counts are builtins rather than std::popcount
// and std::countr_zero, whose shared copies would hold POPCNT and TZCNT from the AVX2 build.

#include <cstddef>
#include <cstdint>

#include "base/text/line_tabs.h"

namespace fasplice::line_tabs_scan {

// Of a `mask` other than 0.
static inline std::size_t lowest_set_bit(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask));
}

// Adds the tabs marked by the bits of `mask` (bit i: byte `offset + i`).
static inline void add_tabs(std::uint64_t mask, std::size_t offset, LineTabs& tabs) {
  for (; mask != 0 && tabs.count < LineTabs::kKept; mask &= mask - 1) {
    tabs.at[tabs.count++] = static_cast<std::uint32_t>(offset + lowest_set_bit(mask));
  }
  tabs.count += static_cast<std::size_t>(__builtin_popcountll(mask));
}

template <typename Marks64>
static std::size_t scan_line(const char* line, std::size_t from, std::size_t size, LineTabs& tabs) {
  std::size_t at = from;
  for (; at + 64 <= size; at += 64) {
    std::uint64_t feeds, tab_mask;
    Marks64::mark(line + at, feeds, tab_mask);
    if (feeds != 0) {
      add_tabs(tab_mask & ((feeds & -feeds) - 1), at, tabs);
      return at + lowest_set_bit(feeds);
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
