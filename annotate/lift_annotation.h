#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotate/annotation_format.h"
#include "annotate/partial_features.h"
#include "base/io/byte_sink.h"
#include "base/io/replacing_file.h"
#include "base/source/byte_source.h"
#include "edit/edit_plan.h"
#include "edit/record_map_feed.h"

namespace fasplice {

struct AnnotationLift {
  // The edits, and the names and lengths of all records of the FASTA input.
  const EditPlan& plan;
  // GFF3, GTF or BED, as open_byte_source reads it (plain, gzip or BGZF; a pipe from its copy);
  // null when only added features are written. Read from the start once or more.
  ByteSource* annotation = nullptr;
  // The insert's own features, positions counted on the insert; null when there are none.
  ByteSource* added_annotation = nullptr;
  // kDrop: a transcript that an edit cuts goes whole to the unmapped file (see PartialDrop), and
  // so does a BED line whose residues (blocks) an edit cuts. kStretch: a part (exon, CDS, ..., a
  // BED block) that an insertion or replacement lies strictly inside stays one line over it.
  PartialFeatures partial = PartialFeatures::kSplit;
  // A compressor in front of the lifted file (BGZF for a name that asks for it), which the caller
  // finishes after the lift; null for plain text.
  ByteSink* lifted_compressor = nullptr;
  // A CDS whose length the edits change by other than a multiple of 3 is marked "frameshift",
  // and the summary counts its transcripts (runs with --partial stretch).
  bool mark_frameshifts = false;
  // Where the plan holds no edited records because the genome is being written meanwhile: the
  // edited records' maps, handed over as they are written (see RecordRoles).
  RecordMapFeed* maps_as_written = nullptr;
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
  // Feature lines of the added annotation on records that no edit puts in.
  std::uint64_t unmatched_added = 0;
  // Genes generated over inserts without features of their own.
  std::uint64_t generated = 0;
  // GFF3 and GTF transcripts with a CDS marked "frameshift".
  std::uint64_t frameshifted = 0;
  // For the user: what went to the unmapped file that they may not expect.
  std::vector<std::string> notes;
};

// Lifts the annotation through the plan's edits and writes it, in the same format and line
// order, to `lifted`, but for the lines that start further on than later lines of their record
// may start (the parts of a split feature after its first, a BED interval whose first block goes,
// a reverse-complemented insert's features):
// those wait (SortedOutput) until a later line of the record, written or not, shows that no line
// after it starts before them, or until a line that is not a feature (a comment, a directive
// such as GFF3's "###", a blank line) or another record comes. An annotation sorted by record and
// start thus stays sorted, unless a comment stands between a feature split at a cut and the next
// line after the cut: the feature's later parts go before the comment, the added features after
// it. Every feature line that cannot follow goes to `unmapped` after a comment line with the
// reason, as liftOver writes them:
//   "#Deleted in new"                                   inside removed residues;
//   "#Partially deleted in new"                         with PartialFeatures::kDrop, a line of a
//                                                       cut transcript, or a cut feature, with
//                                                       residues of its own left;
//   "#Record replaced in new by the spliced sequence"   with `splice_repeated`, on another record
//                                                       of the FASTA input, whose output record
//                                                       holds the splice;
//   "#Record not in the FASTA input"                    on a record the FASTA input lacks;
//   "#Added, on a record that no edit puts in"          with `added_features_by_insert_name`, a
//                                                       line of the added annotation (the summary
//                                                       notes how many).
// Lines of edited records are lifted through every edit of their record (see GffLifter and
// BedLifter; residues that stand twice map to their first copy). Lines of records that no edit
// changes (without `splice_repeated`), comments and directives are copied byte for byte; lines of
// records other than the edited ones are read no further than their first column: they are not
// checked. GFF3 "##sequence-region" lines of edited records give the new range (with
// `splice_repeated`, those of every FASTA record the new length); the "##FASTA" section (the old
// sequences) is not carried over, which `unmapped` notes.
//
// The added features go in at every edit that puts their insert in (by the insert record's name
// with `added_features_by_insert_name`; otherwise they all belong to the one insert), renamed to
// the edited record and moved to where the insert starts in it; each edit's copy goes before the
// first line of its record whose feature starts at or after the edit's cut, else after the
// record's last line, else at the end (alone, GFF3 with its version line, when there is no
// annotation). A reverse-complemented insert's features are mirrored within it with their
// strands swapped. The second and later copies of one insert get "_2", "_3", ... after their
// GFF3 ID and Parent values and GTF gene_id and transcript_id values.
// Finding their places reads the annotation twice. With PartialFeatures::kDrop, finding the cut
// transcripts of a GFF3 or GTF annotation reads it once or twice more.
//
// An edit that puts in an insert without added features and has a name (RecordEdit::label)
// gets a generated gene there instead (see write_generated_gene), "_2", "_3", ... after the IDs
// of later copies of one name; its biotype attributes follow the names that the first lines of
// the annotation use. GTF lines read in full are checked as GtfIntegrity says, and the IDs and
// names the lift writes must not stand in a line that stays in the lifted file (ReservedNames).
//
// Reads the files from the start in buffers of 256 KiB and holds no more of them: memory stays
// bounded (a few MiB, what the plan holds, the held lines: the parts of the features that an
// edit splits, and one copy of a reverse-complemented insert's features). Both outputs are written
// but never committed: the caller commits them once the whole run has succeeded.
//
// Throws Error naming the file and line for a malformed line, an end before a start, a feature
// of an edited record that ends past it, an added feature that ends past its insert, a format
// that cannot be recognised, an added annotation in another format, a broken GTF rule or a
// name or ID the lift would write twice; naming the edit, for a gene name that cannot be an ID;
// and, naming the first
// record names it holds, for an annotation without any feature on the edited record (with
// `splice_repeated`) or on any record of the FASTA input.
LiftSummary lift_annotation(const AnnotationLift& lift, ReplacingFile& lifted,
                            ReplacingFile& unmapped);

}  // namespace fasplice
