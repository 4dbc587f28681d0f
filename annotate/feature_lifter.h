#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "annotate/added_placement.h"
#include "annotate/feature_attributes.h"
#include "annotate/lift_outcome.h"
#include "annotate/sorted_output.h"
#include "base/text/line_reader.h"
#include "edit/coordinate_map.h"

namespace fasplice {

class EditedLines;

// What the passes of the lift ask of a format (GffLifter for GFF3 and GTF, BedLifter for BED):
// read a feature line, say how the edits cut it, and write it lifted or placed. The passes walk
// the lines and keep the rules common to both formats (the records, the drop of cut features,
// the order of the output).
class FeatureLifter {
 public:
  virtual ~FeatureLifter() = default;

  // Reads one feature line of `path`, of an edited record or of the added annotation; the calls
  // below concern it until the next read. Throws Error naming the file and line for a malformed
  // line.
  virtual void read(const TextLine& line, const std::string& path) = 0;
  // The feature read, as [start, end) from 0.
  virtual std::uint64_t start() const = 0;
  virtual std::uint64_t end() const = 0;

  // With PartialFeatures::kDrop, before the writing pass: what cut_of() needs to know of the
  // annotation's other lines (GFF3 and GTF: the transcripts that the edits cut).
  virtual void find_cut_features(const EditedLines& lines) = 0;
  // How the edits of `map` cut the line read, for the rule that drops cut features whole:
  // anything but Cut::kNone sends it to the unmapped file.
  virtual Cut cut_of(const CoordinateMap& map) = 0;
  // Writes the line read (`line`, as it stands) lifted through `map`, in `line`'s ending;
  // writes nothing for kRemoved.
  virtual LiftOutcome lift(const CoordinateMap& map, const TextLine& line, SortedOutput& out) = 0;
  // Checks the annotation's line read, whose GTF names are `names`, for the rules of GTF files
  // (GtfIntegrity); nothing for the other formats.
  virtual void check_own(const GtfNames& names) = 0;

  // Checks, as check_own() does, the added feature read, as copy `source` (from 1) of the
  // features written by the lift puts it where `placement` says.
  virtual void check_added(const AddedPlacement& placement, std::size_t source) = 0;
  // Writes the added feature read, whose positions count on the insert, where `placement` puts
  // it.
  virtual void place_added(const AddedPlacement& placement, std::string_view ending,
                           SortedOutput& out) = 0;
};

}  // namespace fasplice
