#pragma once

#include <string_view>

#include "annotate/annotation_format.h"
#include "splice/model/coordinate_map.h"
#include "annotate/feature_line.h"
#include "annotate/lift_outcome.h"
#include "fasta/io/output_buffer.h"

namespace fasplice {

// The attribute that every lifted GFF3 or GTF feature changed other than by a shift carries:
// "trimmed" (residues at one end removed), "split" (one of the two parts around the insert),
// "contains_edit" (a container such as a gene, or a whole-record region, that the edit lies in),
// "inserted" (a feature of the added annotation).
inline constexpr std::string_view kChangeAttribute = "lift_change";

// Lifts GFF3 or GTF features of the old first record into the new one. A feature is [a, b) from
// 0 (a = start - 1, b = end); see Overlap for the cases. A feature that overlaps one side of the
// removed range is trimmed to what remains. One that the edit lies in is split in two around the
// insert when it is part of a transcript's structure (exon, CDS, UTRs, start and stop codons,
// selenocysteine), and stretched over the insert otherwise (gene, transcript, mRNA, ...). A
// "region" that covers the whole record covers the whole new record. Where a part loses residues
// at its 5' end (by strand; '+' unless '-'), its phase is recomputed from the old reading frame.
class GffLifter {
 public:
  GffLifter(const SpliceEdit& edit, AnnotationFormat format);

  // Writes the lifted lines of one feature of the first record, each ending in `ending`; writes
  // nothing for kRemoved.
  LiftOutcome lift(const GffLine& line, std::string_view original, std::string_view ending,
                   OutputBuffer& out) const;
  // Writes one feature of the added annotation, whose positions count on the insert, at the cut
  // and renamed to the first record, marked "inserted".
  void place_added(const GffLine& line, std::string_view ending, OutputBuffer& out) const;

 private:
  void write(const GffLine& line, std::string_view seqid, std::uint64_t a, std::uint64_t b,
             std::string_view phase, std::string_view change, std::string_view ending,
             OutputBuffer& out) const;
  void write_attributes(std::string_view attributes, std::string_view change,
                        OutputBuffer& out) const;

  const SpliceEdit& edit_;
  CoordinateMap map_;
  AnnotationFormat format_;
};

}  // namespace fasplice
