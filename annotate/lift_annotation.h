#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotate/annotation_format.h"
#include "splice/model/splice_edit.h"
#include "fasta/io/replacing_file.h"
#include "fasta/source/byte_source.h"

namespace fasplice {

struct AnnotationLift {
  SpliceEdit edit;
  // The names of all records of the FASTA input, in order; the first is edit.record_name.
  std::vector<std::string> fasta_record_names;
  // GFF3, GTF or BED, as open_byte_source reads it (plain, gzip or BGZF; a pipe from its copy);
  // null when only added features are written. Read from the start once or more.
  ByteSource* annotation = nullptr;
  // The insert's own features, positions counted on the insert; null when there are none.
  ByteSource* added_annotation = nullptr;
};

struct LiftSummary {
  AnnotationFormat format = AnnotationFormat::kGff3;
  // Feature lines of the annotation, by what became of them.
  std::uint64_t unchanged = 0;
  std::uint64_t shifted = 0;
  std::uint64_t changed = 0;  // trimmed, split or holding the edit
  std::uint64_t unmapped = 0;
  // Feature lines of the added annotation.
  std::uint64_t added = 0;
};

// Lifts the annotation of the first FASTA record through the edit and writes it, in the same
// format and line order, to `lifted`; every feature line that cannot follow goes to `unmapped`
// after a comment line with the reason, as liftOver writes them:
//   "#Deleted in new"                                   inside the removed residues;
//   "#Record replaced in new by the spliced sequence"   on another record of the FASTA input,
//                                                       whose output record holds the splice;
//   "#Record not in the FASTA input"                    on a record the FASTA input lacks.
// Lines before the edit, comments and other records' directives are copied byte for byte. Lines
// of other records are read no further than their first column: they are not checked. GFF3
// "##sequence-region" lines of FASTA records give the new length; the "##FASTA" section (the old
// sequences) is not carried over, which `unmapped` notes. For the rules of each feature see
// GffLifter and BedLifter; residues that stand twice (start past end) map to their first copy.
//
// The added features, moved to the cut and renamed to the first record, go before the first line
// of the first record whose feature starts at or after the cut (so a sorted file stays sorted),
// else after the first record's last line, else alone (GFF3 with its version line) when there is
// no annotation; finding their place reads the annotation twice.
//
// Reads the files from the start in buffers of 256 KiB and holds no more of them: memory
// stays bounded (a few MiB and the set of FASTA record names). Both outputs are written but
// never committed: the caller commits them once the whole run has succeeded.
//
// Throws Error naming the file and line for a malformed line, an end before a start, a feature
// of the first record that ends past it, an added feature that ends past the insert, a format
// that cannot be recognised or an added annotation in another format; and, naming the first
// record names it holds, for an annotation without any feature on the first record.
LiftSummary lift_annotation(const AnnotationLift& lift, ReplacingFile& lifted,
                            ReplacingFile& unmapped);

}  // namespace fasplice
