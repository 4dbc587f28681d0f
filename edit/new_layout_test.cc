#include "edit/new_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "edit/coordinate_map.h"
#include "tests/support/test_plans.h"

namespace fasplice {

void PrintTo(const NewStretch& stretch, std::ostream* out) {
  if (stretch.kept()) {
    *out << "[" << stretch.old_start << ", " << stretch.old_end << ")";
  } else {
    *out << "insert " << stretch.edit;
  }
  *out << " at " << stretch.new_start << " (" << stretch.length << ")";
}

namespace {

using testing_support::edit_of;

constexpr std::size_t kKept = NewStretch::kKept;

// The stretches in order, their new starts without gaps, the edits at their places: insertions
// at both ends and at one point in the plan's order, deletions (inserts of no residues), a whole
// record replaced, and residues that stand twice.
TEST(NewLayoutTest, LaysOutTheKeptAndInsertedStretchesInOrder) {
  const struct {
    const char* name;
    std::uint64_t old_length;
    std::vector<RecordEdit> edits;
    std::vector<NewStretch> stretches;
  } cases[] = {
      {"several",
       30,
       {edit_of(0, 0, 2), edit_of(5, 8, 0), edit_of(12, 12, 3), edit_of(12, 12, 1),
        edit_of(20, 25, 4), edit_of(30, 30, 5)},
       {{0, 0, 0, 0, 2},
        {kKept, 0, 5, 2, 5},
        {1, 0, 0, 7, 0},
        {kKept, 8, 12, 7, 4},
        {2, 0, 0, 11, 3},
        {3, 0, 0, 14, 1},
        {kKept, 12, 20, 15, 8},
        {4, 0, 0, 23, 4},
        {kKept, 25, 30, 27, 5},
        {5, 0, 0, 32, 5}}},
      {"whole record replaced", 10, {edit_of(0, 10, 3)}, {{0, 0, 0, 0, 3}}},
      {"residues twice",
       10,
       {edit_of(6, 2, 3)},
       {{kKept, 0, 6, 0, 6}, {0, 0, 0, 6, 3}, {kKept, 2, 10, 9, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditedRecord record{0, "chr1", c.old_length, c.edits};
    const std::vector<NewStretch> stretches = new_layout(record);
    EXPECT_EQ(stretches, c.stretches);
    // The coordinate map reads the same layout: the new length, and each edit's new start.
    const CoordinateMap map(record);
    EXPECT_EQ(map.new_length(), stretches.back().new_start + stretches.back().length);
    EXPECT_EQ(map.new_length(), record.new_length());
    for (const NewStretch& stretch : stretches) {
      if (!stretch.kept()) {
        EXPECT_EQ(map.edits()[stretch.edit].new_start, stretch.new_start);
      }
    }
  }
}

}  // namespace
}  // namespace fasplice
