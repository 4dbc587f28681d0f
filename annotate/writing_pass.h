#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "annotate/added_placements.h"
#include "annotate/added_writer.h"
#include "annotate/feature_lifter.h"
#include "annotate/lift_output.h"
#include "annotate/record_roles.h"
#include "annotate/reserved_names.h"

namespace fasplice {

// The last pass: reads the annotation (if any) line by line and writes each line lifted,
// copied or unmapped, and every placement before the line it goes before (the rest at the end).
// Lines of edited records go through `lifter`, and with PartialFeatures::kDrop those it says are
// cut go to the unmapped file instead.
class WritingPass {
 public:
  WritingPass(const AnnotationLift& lift, AnnotationFormat format, RecordRoles& roles,
              FeatureLifter& lifter, ReservedNames& reserved, AddedWriter& added, LiftOutput& out)
      : lift_(lift),
        format_(format),
        roles_(roles),
        lifter_(lifter),
        reserved_(reserved),
        added_(added),
        out_(out) {}

  // Writes everything but the lifted file's held lines; `placements` sorted by line.
  void run(const std::vector<Placement>& placements);
  // Feature lines of the annotation on records of the FASTA input.
  std::uint64_t features_on_fasta_records() const { return features_on_fasta_records_; }

 private:
  void lift_lines(const std::vector<Placement>& placements);
  // One line of the annotation, before its sequences: copied, lifted, or unmapped.
  void lift_line(const LineReader& lines, const TextLine& line);
  void lift_edited(const TextLine& line, std::size_t edited, const GtfNames& names);
  void write_sequence_region(const TextLine& line);
  void check_within_record(std::uint64_t end, const CoordinateMap& map,
                           std::uint64_t line_number) const {
    if (end > map.old_length()) [[unlikely]]
      refuse_past_record(end, map, line_number);
  }
  [[noreturn]] void refuse_past_record(std::uint64_t end, const CoordinateMap& map,
                                       std::uint64_t line_number) const;

  const AnnotationLift& lift_;
  AnnotationFormat format_;
  RecordRoles& roles_;
  FeatureLifter& lifter_;
  ReservedNames& reserved_;
  AddedWriter& added_;
  LiftOutput& out_;
  std::size_t next_placement_ = 0;
  std::uint64_t features_on_fasta_records_ = 0;
};

}  // namespace fasplice
