#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "annotate/added_placement.h"
#include "annotate/feature_lifter.h"
#include "annotate/feature_line.h"
#include "annotate/lift_outcome.h"
#include "annotate/sorted_output.h"
#include "edit/coordinate_map.h"

namespace fasplice {

// Lifts BED intervals of an edited record into the new one (see CoordinateMap): an interval
// runs from its first stretch between the edits it meets to its last, over the edits between
// (trimmed where an end is cut). Columns 7 and 8 are lifted as thickStart and thickEnd, the same
// way, when they hold positions within the interval (so narrowPeak's numbers stay as they are);
// with 12 columns or more, columns 10 to 12 are the blocks: each block is cut into its stretches
// around the inserts that fall inside it (a deletion inside it only shrinks it; a substitution
// leaves it as it is), blocks inside removed residues go, and the interval then runs from the first
// block left to the end of the last. BED has no field to mark a change: changed lines are only
// counted. An interval whose first block goes starts past where the next lines may start: it
// waits for them to pass (SortedOutput).
// An added interval of a reverse-complemented insert is mirrored, thick part and blocks too.
// A cut of an interval is a cut of its blocks, so the rule that drops cut features drops it line
// by line; GTF's checks have nothing to check here. With `stretch_blocks`
// (PartialFeatures::kStretch), a block stays one block over the edits inside it.
class BedLifter final : public FeatureLifter {
 public:
  explicit BedLifter(bool stretch_blocks = false) : stretch_blocks_(stretch_blocks) {}
  // lift(), cut_of() and place_added() throw Error naming the file and line for malformed block
  // columns.
  void read(const TextLine& line, const std::string& path) override;
  std::uint64_t start() const override { return line_.start; }
  std::uint64_t end() const override { return line_.end; }
  void find_cut_features(const EditedLines&) override {}
  Cut cut_of(const CoordinateMap& map) override;
  LiftOutcome lift(const CoordinateMap& map, const TextLine& text, SortedOutput& out) override;
  void check_own(const GtfNames&) override {}
  void check_added(const AddedPlacement&, std::size_t) override {}
  void place_added(const AddedPlacement& placement, std::string_view ending,
                   SortedOutput& out) override;

 private:
  struct Range {
    std::uint64_t start;
    std::uint64_t end;
  };
  bool read_blocks();
  // [a, b) from its first stretch to its last; false when nothing of it is left.
  bool lift_range(const CoordinateMap& map, std::uint64_t a, std::uint64_t b, Range& lifted);
  // To the output or to a held line (see SortedOutput).
  template <typename Out>
  void write(const BedLine& line, std::string_view chrom, Range interval, bool thick_lifted,
             Range thick, bool blocks_lifted, bool strand_swapped, std::string_view ending,
             Out& out) const;

  bool stretch_blocks_;
  // The line read, in the file `path_`.
  BedLine line_;
  const std::string* path_ = nullptr;
  std::uint64_t number_ = 0;
  // Reused from line to line.
  std::vector<std::uint64_t> block_sizes_;
  std::vector<std::uint64_t> block_starts_;
  std::vector<Range> blocks_;
  std::vector<Range> lifted_blocks_;
  std::vector<KeptPiece> pieces_;
};

}  // namespace fasplice
