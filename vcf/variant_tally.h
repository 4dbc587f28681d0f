#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fasplice {

// What an applied variant does once REF and the allele lose their common leading residues.
enum class VariantKind : std::size_t { kSnv, kMnv, kInsertion, kDeletion, kComplex };
// Why a record of the VCF is not applied.
enum class SkipReason : std::size_t {
  kFiltered,
  kNoAllele,  // no ALT, REF chosen, a missing genotype allele, or an allele equal to REF
  kSymbolic,
  kStar,
  kBreakend,
  kOverlap,
  kMissingContig,
};

// Why a record is skipped, in words ("symbolic allele").
std::string_view reason_name(SkipReason reason);

// The kind of a variant that replaces `removed` residues by `put_in` (not both 0).
VariantKind kind_of(std::uint64_t removed, std::uint64_t put_in);

// Counts of the applied variants and of the skipped records, for the notes of a run.
class VariantTally {
 public:
  void applied(VariantKind kind) { ++applied_[static_cast<std::size_t>(kind)]; }
  // `place` names the record ("line 12", "record 5").
  void skipped(SkipReason reason, std::string place);
  std::uint64_t applied_count() const;
  std::uint64_t skipped_count(SkipReason reason) const {
    return skipped_[static_cast<std::size_t>(reason)];
  }
  // One note for the applied variants, one for the skipped records where there are any.
  std::vector<std::string> notes(const std::string& vcf_path) const;

 private:
  std::array<std::uint64_t, 5> applied_{};
  std::array<std::uint64_t, 7> skipped_{};
  std::vector<std::string> first_skipped_;
};

}  // namespace fasplice
