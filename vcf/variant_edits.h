#pragma once

#include <string>
#include <vector>

#include "edit/edit_plan.h"
#include "fasta/reader/indexed_fasta.h"
#include "vcf/vcf_reader.h"

namespace fasplice {

// A VCF whose variants a run applies, and how it picks them.
struct VariantSource {
  std::string path;
  AlleleChoice choice;
  bool keep_filtered = false;  // apply records whose FILTER is neither PASS nor '.' too
  bool list_skipped = false;   // the plan lists every record not applied (for a report)
};

// Adds the variants of `source` to `plan` (which may hold a table's edits already) as edits of the
// records of `features`, and returns notes on what was applied, by kind, and what was skipped, by
// reason. A variant replaces REF by its allele, less their common leading residues; the allele's
// residues, in the letter case of the genome's residue at POS, are held in the plan. Records are
// skipped that are filtered, whose allele is symbolic, '*', a breakend, REF or missing, that
// overlap a variant applied before them, or whose contig the FASTA lacks.
// Throws Error naming the VCF line (the record of a BCF) for a REF that the genome does not hold
// there, a record out of order along its contig or a contig whose records do not stand together,
// a contig name that several records of `features` carry, a variant on a record that a table line
// removes or an edit of the table that it overlaps (naming both); and where no variant is applied
// because the FASTA lacks their contigs, with a hint about the names.
std::vector<std::string> add_variants(EditPlan& plan, IndexedFasta& features,
                                      const VariantSource& source);

}  // namespace fasplice
