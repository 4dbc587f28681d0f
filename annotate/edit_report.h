#pragma once

#include <string>

#include "base/source/byte_source.h"
#include "edit/edit_plan.h"

namespace fasplice {

// The columns of the report, tab-separated, in this order, after a header line that names them.
// An edit's positions count as the table of edits counts them (residues old_start + 1 to old_end
// of the old record give way to those of new_start + 1 to new_end of the new one); a feature's as
// its annotation writes them (GFF3 and GTF from 1, BED from 0).
inline constexpr const char* kReportHeader =
    "edit\trecord\told_start\told_end\tnew_start\tnew_end\tstrand\tnet_change\tfeature_type\t"
    "feature_start\tfeature_end\tgene_id\tgene_name\ttranscript_id\ttranscript_name\teffect\n";

// What an edit does to a feature that it touches, in the `effect` column; a feature that more
// than one applies to gets them all, joined by commas, in this order.
//   deleted            every residue of the feature is removed;
//   substituted        the edit puts in as many residues as it removes (the feature stays whole);
//   trimmed            residues at one end (or both) are removed;
//   split              an insert goes in between two residues of a part of a transcript (exon,
//                      CDS, UTR, ...), which becomes two;
//   contains the edit  the edit lies within the feature: a container (gene, transcript), or a
//                      part that a deletion inside it shrinks;
//   edit in an intron  a gene or transcript over the edit none of whose exons (or other parts)
//                      the edit touches;
//   frameshift         a CDS whose length changes by other than a multiple of 3;
//   stretched          with `stretch` (--partial stretch), a part that an insert goes into, which
//                      stays one (in place of split).
// An edit that touches no feature gets one line with the effect "no feature", and every edit
// one line with "no annotation" where there is no annotation. The VCF records the plan lists as
// skipped follow, each named "VCF line N" (a BCF's "VCF record N") with its contig and REF's
// residues, and the effect "skipped: " and the reason.
//
// Writes the report of the plan's edits over `annotation` (GFF3, GTF or BED, as open_byte_source
// reads it; null for none), read once from its start. An edit touches a feature where it removes
// one of the feature's residues, or puts its insert in between two of them. GFF3 genes and
// transcripts are found by the Parent attributes of the touched features; GTF ones by gene_id,
// transcript_id, gene_name and transcript_name. A BED line's name stands as its transcript ID, and
// the line is read as the lift reads one, whole: an insert within it is "contains the edit".
// Holds the lines of the touched features only. Throws Error naming the file and line for a
// malformed feature line.
std::string edit_report(const EditPlan& plan, ByteSource* annotation, bool stretch = false);

}  // namespace fasplice
