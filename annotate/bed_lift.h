#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "splice/model/coordinate_map.h"
#include "annotate/feature_line.h"
#include "annotate/lift_outcome.h"
#include "fasta/io/output_buffer.h"

namespace fasplice {

// Lifts BED intervals of the old first record into the new one (see Overlap): trimmed where they
// overlap one side of the removed range, stretched over the insert where the edit lies in them.
// Columns 7 and 8 are lifted as thickStart and thickEnd when they hold positions within the
// interval (so narrowPeak's numbers stay as they are); with 12 columns or more, columns 10 to 12
// are the blocks: a block that the edit lies in is split in two, blocks inside the removed range
// go, and the interval then runs from the first block left to the end of the last. BED has no
// field to mark a change: changed lines are only counted.
class BedLifter {
 public:
  explicit BedLifter(const SpliceEdit& edit);

  // Writes the lifted line of one interval of the first record, ending in `ending`; writes
  // nothing for kRemoved. Throws Error naming `path` and the line for malformed block columns.
  LiftOutcome lift(const BedLine& line, std::string_view original, std::string_view ending,
                   OutputBuffer& out, const std::string& path, std::uint64_t line_number);
  // Writes one interval of the added annotation, whose positions count on the insert, at the
  // cut and renamed to the first record.
  void place_added(const BedLine& line, std::string_view ending, OutputBuffer& out) const;

 private:
  struct Range {
    std::uint64_t start;
    std::uint64_t end;
  };
  bool read_blocks(const BedLine& line, const std::string& path, std::uint64_t line_number);
  void lift_block(Range block);
  void write(const BedLine& line, std::string_view chrom, Range interval, bool thick_lifted,
             Range thick, bool blocks_lifted, std::string_view ending, OutputBuffer& out) const;

  const SpliceEdit& edit_;
  CoordinateMap map_;
  // Reused from line to line.
  std::vector<std::uint64_t> block_sizes_;
  std::vector<std::uint64_t> block_starts_;
  std::vector<Range> blocks_;
  std::vector<Range> lifted_blocks_;
};

}  // namespace fasplice
