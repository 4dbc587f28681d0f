/*
 * Counts applied variants by kind and skipped records by reason, and words both as notes for the
 * user. Enum values serve directly as indexes into the counters and the name tables, so the order
 * of the enumerators, the names and the array sizes must change together. Counts cover the whole
 * run, whereas only the first few skipped records are kept by place, which bounds the memory used.
 */
#include "vcf/variant_tally.h"

#include <numeric>
#include <string_view>

#include "base/io/error.h"

namespace fasplice {
namespace {

// Skipped records named in the notes.
constexpr std::size_t kSkippedShown = 5;

// Each kind, once and more than once.
constexpr std::array<std::array<std::string_view, 2>, 5> kKindNames{{{"SNV", "SNVs"},
                                                                     {"MNV", "MNVs"},
                                                                     {"insertion", "insertions"},
                                                                     {"deletion", "deletions"},
                                                                     {"complex", "complex"}}};
// Listed in the order of SkipReason, whose values index it; a name out of place would label
// another reason's count.
constexpr std::array<std::string_view, 7> kReasonNames{
    "filtered (FILTER neither PASS nor '.')",
    "no allele to apply (no ALT, REF, a missing genotype allele)",
    "symbolic allele",
    "'*' allele",
    "breakend",
    "overlapping a variant applied before",
    "on a contig that the FASTA lacks"};

std::string counted(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what);
}

using Names = std::array<std::string_view, 2>;  // singular and plural

std::string counted(std::uint64_t count, const Names& names) {
  // Zero takes the plural, as in "0 variants of".
  return counted(count, names[count == 1 ? 0 : 1]);
}

}  // namespace

std::string_view reason_name(SkipReason reason) {
  return kReasonNames[static_cast<std::size_t>(reason)];
}

// Expects counts without the common lead. REF "AT" with allele "A" leaves 1 and 0, a deletion;
// "AC" with "GT" leaves 2 and 2, an MNV; "AC" with "G" leaves 2 and 1, which is complex.
VariantKind kind_of(std::uint64_t removed, std::uint64_t put_in) {
  if (removed == 0) return VariantKind::kInsertion;
  if (put_in == 0) return VariantKind::kDeletion;
  if (removed != put_in) return VariantKind::kComplex;
  return removed == 1 ? VariantKind::kSnv : VariantKind::kMnv;
}

void VariantTally::skipped(SkipReason reason, std::string place) {
  ++skipped_[static_cast<std::size_t>(reason)];
  // Records come in file order, so those kept are the earliest; later ones still count above.
  if (first_skipped_.size() < kSkippedShown) {
    first_skipped_.push_back(place + " (" + std::string(reason_name(reason)) + ")");
  }
}

std::uint64_t VariantTally::applied_count() const {
  // The typed zero makes the sum run in 64 bits; a plain 0 would add up in int.
  return std::accumulate(applied_.begin(), applied_.end(), std::uint64_t{0});
}

std::vector<std::string> VariantTally::notes(const std::string& vcf_path) const {
  std::string applied_note = "applied " +
                             counted(applied_count(), Names{"variant of ", "variants of "}) +
                             in_quotes(vcf_path);
  std::string kinds;
  for (std::size_t kind = 0; kind < applied_.size(); ++kind) {
    // Kinds that did not occur are left out, giving for instance "2 SNVs, 1 deletion" after the
    // total.
    if (applied_[kind] == 0) continue;
    kinds.append(kinds.empty() ? "" : ", ").append(counted(applied_[kind], kKindNames[kind]));
  }
  if (!kinds.empty()) applied_note += ": " + kinds;
  std::vector<std::string> notes{applied_note};
  const std::uint64_t skipped = std::accumulate(skipped_.begin(), skipped_.end(), std::uint64_t{0});
  // Leaves a single note, so the second one below can rely on at least one reason and one place to
  // show.
  if (skipped == 0) return notes;
  std::string skipped_note =
      "skipped " + counted(skipped, Names{"record of ", "records of "}) + in_quotes(vcf_path) + ":";
  for (std::size_t reason = 0; reason < skipped_.size(); ++reason) {
    if (skipped_[reason] == 0) continue;
    // Reasons end in semicolons because their names contain commas and brackets of their own.
    skipped_note.append(" ").append(counted(skipped_[reason], kReasonNames[reason])).append(";");
  }
  skipped_note += " first skipped: ";
  for (std::size_t i = 0; i < first_skipped_.size(); ++i) {
    skipped_note.append(i > 0 ? ", " : "").append(first_skipped_[i]);
  }
  notes.push_back(skipped_note);
  return notes;
}

}  // namespace fasplice
