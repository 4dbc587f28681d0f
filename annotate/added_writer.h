#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "annotate/added_placements.h"
#include "annotate/feature_lifter.h"
#include "annotate/generated_gene.h"
#include "annotate/gtf_integrity.h"
#include "annotate/lift_output.h"
#include "annotate/record_roles.h"

namespace fasplice {

// Writes each placement where the writing pass comes to it: a copy of the added features of its
// insert (renamed to the edited record, moved to where the insert starts, each copy after the
// first with its IDs suffixed), or the gene generated over the insert. GTF copies and genes are
// checked by `integrity` (null for the other formats).
class AddedWriter {
 public:
  AddedWriter(const AnnotationLift& lift, AnnotationFormat format, const RecordRoles& roles,
              FeatureLifter& lifter, GtfIntegrity* integrity, LiftOutput& out)
      : lift_(lift),
        format_(format),
        roles_(roles),
        lifter_(lifter),
        integrity_(integrity),
        out_(out) {}

  void write(const Placement& placement);

 private:
  void write_copy(const Placement& placement);
  void write_generated(const Placement& placement);
  BiotypeNaming biotype_naming() const;
  void check_within_insert(std::uint64_t end, const RecordEdit& edit,
                           std::uint64_t line_number) const;

  const AnnotationLift& lift_;
  AnnotationFormat format_;
  const RecordRoles& roles_;
  FeatureLifter& lifter_;
  GtfIntegrity* integrity_;
  LiftOutput& out_;
  std::unordered_map<std::string, std::uint64_t> copies_;       // by insert name
  std::unordered_map<std::string, std::uint64_t> gene_copies_;  // by gene name
  std::size_t sources_written_ = 0;  // copies of added features and generated genes
  std::optional<BiotypeNaming> biotype_naming_;
  // What each generated gene is, for the messages of `integrity`, which keeps pointers to them.
  std::deque<std::string> generated_descriptions_;
};

}  // namespace fasplice
