#pragma once

#include <cstdint>
#include <string>

#include "annotate/partial_features.h"

namespace fasplice {

// What one run is asked to do: the files, the edit or the table of edits, and the optional
// outputs. An empty path means not given.
struct EditRequest {
  std::string input;
  std::string insert;
  std::int64_t start = 0;  // see resolve_position
  std::int64_t end = 0;
  std::string output;
  std::int64_t threads = 1;  // compressing threads of a BGZF output
  std::string chain;
  std::string undo_chain;  // the chain from the new genome back to the old one
  // The output's `.fai` (and a BGZF output's `.gzi`) written even where none stood beside it.
  bool with_index = false;
  std::string annotation;
  std::string lifted_annotation;  // its `.unmapped` file beside it
  std::string add_annotation;
  // What becomes of the transcripts that the edits cut, in the lifted annotation.
  PartialFeatures partial = PartialFeatures::kSplit;
  // Whole-genome edits: the record to edit instead of the first (every other record is then
  // written unchanged), the insert on the minus strand, or a table of edits in place of the
  // positions.
  std::string record;
  bool reverse_complement = false;
  std::string batch;
  // A record added after the input's, of this name, with the insert as its residues: in place of
  // the positions and the record.
  std::string new_record;
  // A FASTA file of two arms, left and right, that place the single edit between them: in place
  // of the positions.
  std::string match_arms;
  // The name of a gene written into the lifted annotation over an insert without features of its
  // own (a table of edits gives one per edit in its name column).
  std::string gene;
  // A VCF or BCF whose variants are applied (with or without a table of edits), the sample whose
  // genotype picks the allele (the first ALT without one) and its haplotype, and whether records
  // that a filter failed are applied too.
  std::string from_vcf;
  std::string for_sample;
  std::int64_t haplotype = 1;
  bool keep_filtered = false;
  // A table of the edits and the features of the annotation that each touches.
  std::string report;
  // Plans and checks the run, writes the report (or a summary on standard error) and nothing else.
  bool dry_run = false;

  // Where the lift puts the features that cannot follow the edits.
  std::string unmapped_annotation() const { return lifted_annotation + ".unmapped"; }
};

}  // namespace fasplice
