#pragma once

#include <string>
#include <vector>

#include "edit/edit_plan.h"
#include "fasta/reader/indexed_fasta.h"
#include "vcf/variant_selector.h"

namespace fasplice {

// Adds the variants of `source` to `plan` (which may hold a table's edits already) as edits of the
// records of `features` (see VariantSelector; the alleles' residues are held in the plan), and
// returns notes on what was applied, by kind, and what was skipped, by reason. Throws Error as
// VariantSelector does, and naming the VCF line (the record of a BCF) for a variant on a record
// that a table line removes or an edit of the table that it overlaps (naming both).
std::vector<std::string> add_variants(EditPlan& plan, IndexedFasta& features,
                                      const VariantSource& source);

}  // namespace fasplice
