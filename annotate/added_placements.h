#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "annotate/annotation_format.h"
#include "annotate/annotation_lines.h"
#include "annotate/lift_annotation.h"
#include "annotate/lift_output.h"
#include "annotate/reserved_names.h"

namespace fasplice {

// Line number of a placement that goes after every line.
inline constexpr std::uint64_t kAtTheEnd = static_cast<std::uint64_t>(-1);

// One copy of the added features, or the gene generated for an insert without any: with edit
// `edit` of plan.edited[edited], before line `line` of the annotation.
struct Placement {
  std::size_t edited = 0;
  std::size_t edit = 0;
  std::uint64_t line = kAtTheEnd;
  bool generated = false;
};

// "" for copy 1, then "_2", "_3", ...: after the IDs of each later copy of one insert or name.
std::string copy_suffix(std::size_t copy);

// One placement per edit that puts in an insert with features, or, for an insert without any,
// one per edit that names a gene; in the plan's order, each at the end. Features of the added
// annotation on records that no edit puts in go to the unmapped file (noted in the summary).
// With an annotation, reserves the IDs that the placements write. Throws Error for a gene name
// that cannot be an ID.
std::vector<Placement> plan_placements(const AnnotationLift& lift, AnnotationFormat format,
                                       ReservedNames& reserved, LiftOutput& out);

// The line before which each placement goes: before the first line of its record whose feature
// starts at or after its edit's cut, else after the record's last line, else at the end. Sorts
// the placements by that line.
void find_placement_lines(const EditedLines& lines, const EditPlan& plan,
                          std::vector<Placement>& placements);

}  // namespace fasplice
