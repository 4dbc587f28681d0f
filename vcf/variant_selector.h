#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "edit/edit_plan.h"
#include "fasta/reader/indexed_fasta.h"
#include "vcf/variant_tally.h"
#include "vcf/vcf_reader.h"

namespace fasplice {

// A VCF whose variants a run applies, and how it picks them.
struct VariantSource {
  std::string path;
  AlleleChoice choice;
  bool keep_filtered = false;  // apply records whose FILTER is neither PASS nor '.' too
  bool list_skipped = false;   // the run lists every record not applied (for a report)
  std::string read_path;       // where its bytes are read, where not at `path` (a copy of a pipe)
};

// Turns the records of a VCF, read in order, into edits of the records of `features`: checks their
// order, skips and counts those that do not apply, and checks REF against the genome.
class VariantSelector {
 public:
  static constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
  static constexpr std::size_t kSeveralRecords = kNoRecord - 1;

  // `counts_records`: the VCF is a BCF, whose records are named by number rather than line.
  VariantSelector(IndexedFasta& features, const VariantSource& source, bool counts_records);

  // The record of `features` that `record`, the VCF's next, lies on: kNoRecord where none has
  // its contig's name, kSeveralRecords where several have. Throws Error naming the VCF line for a
  // record out of order along its contig, or a contig whose records do not stand together.
  std::size_t enter(const VcfRecord& record);
  // Whether `record`, once entered, applies. A variant replaces REF by its allele, less their
  // common leading residues; the allele's residues, in the letter case of the genome's residue at
  // POS, are appended to `alleles` (edit.allele_offset). Records are skipped that are filtered,
  // whose allele is symbolic, '*', a breakend, REF or missing, that overlap a variant applied
  // before them, or whose contig the FASTA lacks. Throws Error naming the VCF line for a REF that
  // the genome does not hold there, and for a contig that several records of `features` carry.
  bool take(const VcfRecord& record, RecordEdit& edit, std::string& alleles);

  // Throws Error, with a hint about the names, where no variant is applied because the FASTA
  // lacks their contigs.
  void check_some_applied() const;
  // Notes on what was applied, by kind, and what was skipped, by reason.
  std::vector<std::string> notes() const { return tally_.notes(source_.path); }
  // The records skipped, in file order, where the source asks for them to be listed.
  std::vector<SkippedVariant>& skipped() { return skipped_; }
  // Where a record stands in the VCF: "'calls.vcf' line 12", "'calls.bcf' record 5".
  std::string where_in_file(const VcfRecord& record) const;

 private:
  std::string where(const VcfRecord& record) const;
  bool skip(SkipReason reason, const VcfRecord& record);

  IndexedFasta& features_;
  const VariantSource& source_;
  const bool counts_records_;
  const std::unordered_map<std::string, std::size_t> records_;
  VariantTally tally_;
  std::vector<SkippedVariant> skipped_;
  std::string allele_;
  // The contig being read, its record (kNoRecord where the FASTA lacks it), the positions reached.
  std::string contig_;
  std::unordered_set<std::string> contigs_seen_;
  std::size_t record_ = kNoRecord;
  std::uint64_t last_position_ = 0;
  std::uint64_t applied_end_ = 0;  // the end of REF of the last variant applied on the contig
  std::string first_missing_contig_;
};

}  // namespace fasplice
