/*
 * Takes the format from the annotation, or from the added features when they come alone, and runs
 * every pass with it. The placements planned first drive the writing pass. One lifter, for BED or
 * for GFF3 and GTF, serves the search for cut features, the added features and the writing pass.
 * Counts gather in the output object's summary, which is returned once both files are flushed.
 */
#include "annotate/lift_annotation.h"

#include <optional>
#include <vector>

#include "annotate/added_placements.h"
#include "annotate/added_writer.h"
#include "annotate/annotation_lines.h"
#include "annotate/bed_lift.h"
#include "annotate/feature_lifter.h"
#include "annotate/gff_lift.h"
#include "annotate/gtf_integrity.h"
#include "annotate/lift_output.h"
#include "annotate/record_roles.h"
#include "annotate/reserved_names.h"
#include "annotate/writing_pass.h"
#include "base/io/error.h"

namespace fasplice {
namespace {

// The passes over the annotation, in order: the records' roles, the placements of added
// features and generated genes (reading the added annotation, then the annotation's lines of
// edited records for where they go), with PartialFeatures::kDrop the cut features, then the
// writing pass.
LiftSummary run_passes(const AnnotationLift& lift, AnnotationFormat format, ReplacingFile& lifted,
                       ReplacingFile& unmapped) {
  RecordRoles roles(lift.plan, lift.maps_as_written);
  LiftOutput out(lift, format, lifted, unmapped);
  ReservedNames reserved(format);
  GtfIntegrity integrity;
  // Null for GFF3 and BED, since the rules on gene_id and transcript_id concern GTF alone.
  GtfIntegrity* const gtf_integrity = format == AnnotationFormat::kGtf ? &integrity : nullptr;
  // One of the two is filled, and `lifter` refers into it, so both must outlive every pass below.
  std::optional<GffLifter> gff;
  std::optional<BedLifter> bed;
  const bool stretch = lift.partial == PartialFeatures::kStretch;
  FeatureLifter& lifter = format == AnnotationFormat::kBed
                              ? static_cast<FeatureLifter&>(bed.emplace(stretch))
                              : gff.emplace(format, gtf_integrity, stretch, lift.mark_frameshifts);

  std::vector<Placement> placements = plan_placements(lift, format, reserved, out);
  if (lift.annotation != nullptr) {
    const EditedLines edited_lines(*lift.annotation, format, roles);
    // Without placements there is nothing to find, which saves a read of the annotation.
    if (!placements.empty()) find_placement_lines(edited_lines, lift.plan, placements);
    if (lift.partial == PartialFeatures::kDrop) lifter.find_cut_features(edited_lines);
  }
  AddedWriter added(lift, format, roles, lifter, gtf_integrity, out);
  WritingPass writing(lift, format, roles, lifter, reserved, added, out);
  writing.run(placements);
  // Lines may still wait here for a later line of their record, so they must go out before the
  // flush.
  out.sorted.release_all();
  // A BED run has no `gff`, and its count of frameshifts stays 0.
  if (gff) out.count_frameshifts(gff->frameshifted_transcripts());
  // After the added features, whose errors a run without the annotation's features reports.
  if (lift.annotation != nullptr && writing.features_on_fasta_records() == 0) {
    throw Error(roles.no_feature_message(lift.annotation->path()));
  }
  out.lifted.flush();
  out.unmapped.flush();
  return out.summary;
}

}  // namespace

LiftSummary lift_annotation(const AnnotationLift& lift, ReplacingFile& lifted,
                            ReplacingFile& unmapped) {
  if (lift.annotation == nullptr && lift.added_annotation == nullptr) {
    throw Error("no annotation to lift: neither an annotation nor added features were given");
  }
  const AnnotationFormat format =
      detect_annotation_format(lift.annotation ? *lift.annotation : *lift.added_annotation);
  if (lift.annotation != nullptr && lift.added_annotation != nullptr) {
    const AnnotationFormat added_format = detect_annotation_format(*lift.added_annotation);
    // Checked before any pass starts, since one lifter and one output format serve both inputs.
    if (added_format != format) {
      throw Error(in_quotes(lift.added_annotation->path()) + " is " + format_name(added_format) +
                  " but the annotation " + in_quotes(lift.annotation->path()) + " is " +
                  format_name(format) + ": added features must be in the annotation's format");
    }
  }
  return run_passes(lift, format, lifted, unmapped);
}

}  // namespace fasplice
