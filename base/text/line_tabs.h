#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fasplice {

// The tabs of one line, found in the same pass that finds its end: feature lines are parsed by
// column without reading their bytes again.
struct LineTabs {
  static constexpr std::size_t kKept = 12;  // enough for the twelve columns of BED and the rest
  std::uint32_t at[kKept];                  // offsets in the line of its first tabs
  std::size_t count = 0;                    // every tab of the line, kept or not
};

// Scans `line` from offset `from` up to `size` for its line feed, adding the tabs before it to
// `tabs`. Returns the line feed's offset, or `size` where there is none.
std::size_t scan_line(const char* line, std::size_t from, std::size_t size, LineTabs& tabs);

// scan_line() as built without AVX2, which scan_line() runs where the processor lacks it: for
// tests.
std::size_t scan_line_narrow(const char* line, std::size_t from, std::size_t size, LineTabs& tabs);

// The tabs of a line whose end is known.
LineTabs tabs_of(const char* line, std::size_t size);

// Column `index` (from 0) of the line `text` whose tabs are `tabs`: the bytes between the tabs
// around it, or the line's start or end. The line has that column (index <= tabs.count), and its
// tabs are kept (index < LineTabs::kKept).
std::string_view column_of(std::string_view text, const LineTabs& tabs, std::size_t index);

}  // namespace fasplice
