/*
 * Feeds tables of half-open ranges to a fresh RangesRead per case and checks its two answers,
 * gaps() and cover(), against one expected list for a record of 20 residues.
 */
#include "fasta/reader/ranges_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace fasplice {
namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The ranges added, in any order, overlapping, touching or apart, leave as gaps exactly the
// residues that no range covered.
TEST(RangesRead, LeavesAsGapsWhatNoRangeCovered) {
  const struct {
    const char* name;
    // Added in the order listed, which decides the merge: {3, 11} after {2, 4}, {6, 7} and {10,
    // 12} joins all three into {2, 12}.
    Ranges added;
    Ranges gaps;
  } cases[] = {
      {"none", {}, {{0, 20}}},
      {"in order, apart", {{1, 3}, {5, 8}, {10, 12}}, {{0, 1}, {3, 5}, {8, 10}, {12, 20}}},
      {"in order, touching", {{0, 4}, {4, 9}, {9, 20}}, {}},
      {"backwards", {{15, 18}, {10, 12}, {2, 4}}, {{0, 2}, {4, 10}, {12, 15}, {18, 20}}},
      {"between two", {{2, 4}, {10, 12}, {6, 7}}, {{0, 2}, {4, 6}, {7, 10}, {12, 20}}},
      {"bridging several", {{2, 4}, {6, 7}, {10, 12}, {3, 11}}, {{0, 2}, {12, 20}}},
      {"inside one", {{2, 12}, {4, 6}}, {{0, 2}, {12, 20}}},
      {"touching the one before", {{2, 4}, {10, 12}, {4, 6}}, {{0, 2}, {6, 10}, {12, 20}}},
      {"touching the one after", {{2, 4}, {10, 12}, {8, 10}}, {{0, 2}, {4, 8}, {12, 20}}},
      {"empty ranges", {{5, 5}, {7, 3}}, {{0, 20}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    RangesRead read;
    for (const auto& [begin, end] : test.added) read.add(begin, end);
    EXPECT_EQ(read.gaps(20), test.gaps);
    // Catches touching ranges left unmerged, which gaps() would not show: {0, 4}, {4, 9}, {9, 20}
    // must have become the single range {0, 20}.
    EXPECT_EQ(read.cover(20), test.gaps.empty());
  }
}

}  // namespace
}  // namespace fasplice
