// Random edits and features against the plainly spliced string: whatever the lift writes, the
// residues under a lifted feature are the old feature's residues less the removed ones.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "edit/coordinate_map.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

struct Range {
  std::uint64_t start, end;
};

// Empty fields between separators are kept, but a trailing separator adds none: "40,20," gives two
// parts, which the block count check below relies on. Empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

class ResiduesFollowTest : public testing_support::LiftFixture {
 protected:
  // The fixed seed makes each run draw the same edits and features, so a failing round can be
  // repeated. An extra draw anywhere changes all the rounds after it.
  std::mt19937 random_{20240611};
  std::uint64_t below(std::uint64_t bound) { return random_() % bound; }
};

TEST_F(ResiduesFollowTest, LiftedBlocksAndExonsHoldTheOldResiduesLessTheRemovedOnes) {
  const std::uint64_t old_length = 120;
  for (int round = 0; round < 60; ++round) {
    std::string old_residues, insert;
    for (std::uint64_t i = 0; i < old_length; ++i) old_residues += "ACGT"[below(4)];
    // 0 to 7 residues. A lowercase n never occurs in the old residues, so a lifted feature that
    // covers the insert shows up in the comparison.
    for (std::uint64_t i = below(8); i > 0; --i) insert += 'n';
    // The two cuts are drawn independently, so cut_end may lie below cut_start: with 50 and 40,
    // the new string holds old residues 40 to 49 twice, once on each side of the insert. The + 1
    // lets a cut fall at the record's end.
    const std::uint64_t cut_start = below(old_length + 1), cut_end = below(old_length + 1);
    const EditPlan edit = testing_support::repeated_splice_plan("chr1", old_length, cut_start,
                                                                cut_end, insert.size());
    SCOPED_TRACE("edit [" + std::to_string(cut_start) + ", " + std::to_string(cut_end) + ") by " +
                 std::to_string(insert.size()));
    const std::string new_residues =
        old_residues.substr(0, cut_start) + insert + old_residues.substr(cut_end);
    const CoordinateMap map(edit.edited[0]);
    // The expected residues leave out the range the map reports as removed, while new_residues is
    // spliced without the map.
    const MappedEdit& mapped = map.edits()[0];

    // Features of one to four blocks; each also written as GFF3 exons of one transcript.
    std::map<std::string, std::string> expected;  // name -> residues that must follow it
    std::string bed, gff = "##gff-version 3\n";
    for (int feature = 0; feature < 12; ++feature) {
      std::vector<std::uint64_t> bounds;
      for (std::uint64_t i = 2 + 2 * below(4); i > 0; --i) bounds.push_back(below(old_length + 1));
      // Sorted, distinct bounds, even in number, pair up into non-empty blocks with gaps between
      // them: 30, 10, 50, 30 becomes 10, 30, 50 and then the single block [10, 30).
      std::sort(bounds.begin(), bounds.end());
      bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
      if (bounds.size() % 2 == 1) bounds.pop_back();
      if (bounds.empty()) continue;
      const std::string name = std::string(1, 'f') + std::to_string(feature);
      std::string sizes, starts, residues;
      for (std::size_t i = 0; i < bounds.size(); i += 2) {
        sizes += std::to_string(bounds[i + 1] - bounds[i]) + ",";
        starts += std::to_string(bounds[i] - bounds[0]) + ",";
        // GFF3 counts from 1 and includes the end, so only the start gains 1.
        gff += "chr1\t.\texon\t" + std::to_string(bounds[i] + 1) + "\t" +
               std::to_string(bounds[i + 1]) + "\t.\t+\t.\tParent=" + name + "\n";
        for (std::uint64_t p = bounds[i]; p < bounds[i + 1]; ++p) {
          if (p < mapped.removed_start || p >= mapped.removed_end) residues += old_residues[p];
        }
      }
      bed += "chr1\t" + std::to_string(bounds.front()) + "\t" + std::to_string(bounds.back()) +
             "\t" + name + "\t0\t+\t" + std::to_string(bounds.front()) + "\t" +
             std::to_string(bounds.back()) + "\t0\t" + std::to_string(bounds.size() / 2) + "\t" +
             sizes + "\t" + starts + "\n";
      // Stored even when empty: a feature that loses all its residues must then have none in
      // either output.
      expected[name] = residues;
    }
    if (expected.empty()) continue;

    std::map<std::string, std::string> from_bed, from_gff;
    for (const std::string& line : split(lift_text(edit, bed).lifted, '\n')) {
      const std::vector<std::string> columns = split(line, '\t');
      const std::uint64_t start = std::stoull(columns[1]), end = std::stoull(columns[2]);
      const std::vector<std::string> sizes = split(columns[10], ','),
                                     starts = split(columns[11], ',');
      ASSERT_EQ(std::stoull(columns[9]), sizes.size()) << line;
      std::uint64_t last_end = start;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint64_t block_start = start + std::stoull(starts[i]);
        // Blocks may touch, as they do once the gap between them is removed, but may not overlap
        // or go back.
        ASSERT_GE(block_start, last_end) << line;
        last_end = block_start + std::stoull(sizes[i]);
        // A feature may come back as several lines, so its residues are joined in the order of the
        // output.
        from_bed[columns[3]] += new_residues.substr(block_start, last_end - block_start);
      }
      EXPECT_EQ(starts.front(), "0") << line;
      EXPECT_EQ(last_end, end) << line;
      EXPECT_LE(end, map.new_length()) << line;
    }
    for (const std::string& line : split(lift_text(edit, gff).lifted, '\n')) {
      const std::vector<std::string> columns = split(line, '\t');
      // Passes over the version line, which has no tabs.
      if (columns.size() != 9) continue;
      const std::uint64_t start = std::stoull(columns[3]), end = std::stoull(columns[4]);
      ASSERT_LE(start, end) << line;
      // Parent is the first attribute written above, so the name is what follows its equals sign,
      // whatever the lift appends later.
      from_gff[split(split(columns[8], ';')[0], '=')[1]] +=
          new_residues.substr(start - 1, end - start + 1);
    }
    for (const auto& [name, residues] : expected) {
      SCOPED_TRACE(name);
      EXPECT_EQ(from_bed.contains(name) ? from_bed[name] : "", residues);
      EXPECT_EQ(from_gff.contains(name) ? from_gff[name] : "", residues);
    }
  }
}

}  // namespace
}  // namespace fasplice
