/*
 * Decides, one VCF record at a time, whether it becomes an edit of a FASTA record, and works out
 * that edit. A caller passes each record to enter(), which checks the order and finds the FASTA
 * record, then to take(), which tests it against the genome. Both share the current contig, its
 * record and the end of the last applied REF, so take() must get the record just entered. Skipped
 * records are counted and, on request, listed; disorder and a REF mismatch throw. After the last
 * record, check_some_applied() rejects a run that applied nothing for want of contigs.
 */
#include "vcf/variant_selector.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/io/error.h"

namespace fasplice {
namespace {

// FASTA record names listed in the hint for contigs it lacks.
constexpr std::size_t kNamesListed = 5;

// ASCII letter case, as the C locale has it: a loop over an allele of many kilobases vectorises,
// where a call to toupper a residue does not.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// The sizes are compared first because std::equal reads as many letters of `b` as `a` has. A
// genome stretch cut short by the record's end therefore differs from REF.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::size_t common_lead(std::string_view a, std::string_view b, bool ignore_case) {
  std::size_t lead = 0;
  while (lead < a.size() && lead < b.size() &&
         (ignore_case ? lower(a[lead]) == lower(b[lead]) : a[lead] == b[lead])) {
    ++lead;
  }
  return lead;
}

// Why an allele cannot be applied as residues, if it cannot.
bool not_residues(std::string_view allele, SkipReason& reason) {
  // front() needs a letter, so take() rules out an empty allele before calling this.
  if (allele.front() == '<') {
    reason = SkipReason::kSymbolic;
  } else if (allele == "*") {
    reason = SkipReason::kStar;
  } else if (allele.find('[') != std::string_view::npos ||  // one memchr each, not one a residue
             allele.find(']') != std::string_view::npos ||
             (allele.size() > 1 && (allele.front() == '.' || allele.back() == '.'))) {
    reason = SkipReason::kBreakend;
  } else {
    return false;
  }
  return true;
}

std::unordered_map<std::string, std::size_t> records_by_name(const IndexedFasta& features) {
  std::unordered_map<std::string, std::size_t> records;
  for (std::size_t i = 0; i < features.record_count(); ++i) {
    // try_emplace leaves an existing entry alone, so a repeated name is noticed here and its index
    // replaced by the marker, which further repeats keep.
    const auto [at, added] = records.try_emplace(features.record(i).fai.name, i);
    if (!added) at->second = VariantSelector::kSeveralRecords;
  }
  return records;
}

std::string missing_contigs_hint(const IndexedFasta& features, const std::string& vcf_path,
                                 const std::string& contig) {
  std::string message = "no variant of " + in_quotes(vcf_path) + " applied: the FASTA " +
                        in_quotes(features.path()) + " lacks their contigs, such as " +
                        in_quotes(contig) + "; its records are ";
  for (std::size_t i = 0; i < std::min(kNamesListed, features.record_count()); ++i) {
    message.append(i > 0 ? ", " : "").append(in_quotes(features.record(i).fai.name));
  }
  if (features.record_count() > kNamesListed) message += " and more";
  // The example flips the prefix: "chr7" suggests "7", and "7" suggests "chr7".
  const std::string other = contig.starts_with("chr") ? contig.substr(3) : "chr" + contig;
  return message + " (do the names differ by a prefix, as " + in_quotes(contig) + " and " +
         in_quotes(other) + "?)";
}

}  // namespace

VariantSelector::VariantSelector(IndexedFasta& features, const VariantSource& source,
                                 bool counts_records)
    : features_(features),
      source_(source),
      counts_records_(counts_records),
      records_(records_by_name(features)) {}

std::string VariantSelector::where(const VcfRecord& record) const {
  return counts_records_ ? "record " + std::to_string(record.place) : numbered_line(record.place);
}

std::string VariantSelector::where_in_file(const VcfRecord& record) const {
  return in_quotes(source_.path) + " " + where(record);
}

// Returns false in every case, so that take() can count a record and refuse it in one statement.
bool VariantSelector::skip(SkipReason reason, const VcfRecord& record) {
  tally_.skipped(reason, where(record));
  if (source_.list_skipped) {
    skipped_.push_back({where(record), std::string(record.contig), record.position,
                        record.position + record.ref.size(), std::string(reason_name(reason))});
  }
  return false;
}

std::size_t VariantSelector::enter(const VcfRecord& record) {
  if (record.contig != contig_) {
    contig_ = record.contig;
    // This branch runs only when the contig changes, so a name already in the set means that its
    // records were interrupted by another contig's.
    if (!contigs_seen_.insert(contig_).second) {
      throw Error(where_in_file(record) + ": the VCF is not sorted: contig " + in_quotes(contig_) +
                  " comes back after records of others");
    }
    // Positions start afresh on each contig; a limit left from the one before would make early
    // variants look unsorted or overlapping.
    last_position_ = 0;
    applied_end_ = 0;
    record_ = kNoRecord;
    if (const auto found = records_.find(contig_); found != records_.end()) {
      record_ = found->second;
    }
  }
  // Equal positions pass: several records may share one, and take() settles which of them applies.
  if (record.position < last_position_) {
    throw Error(where_in_file(record) + ": the VCF is not sorted: position " +
                std::to_string(record.position + 1) + " on contig " + in_quotes(contig_) +
                " comes after position " + std::to_string(last_position_ + 1));
  }
  last_position_ = record.position;
  return record_;
}

// The order of the tests matters: a record that is filtered or has no usable allele is skipped
// before its contig or REF is looked at, so it cannot fail the run on either.
bool VariantSelector::take(const VcfRecord& record, RecordEdit& edit, std::string& alleles) {
  SkipReason reason = SkipReason::kFiltered;
  if (!record.passes && !source_.keep_filtered) return skip(reason, record);
  if (record.allele.empty()) return skip(SkipReason::kNoAllele, record);
  if (not_residues(record.allele, reason)) return skip(reason, record);
  if (record_ == kNoRecord) {
    if (first_missing_contig_.empty()) first_missing_contig_ = contig_;
    return skip(SkipReason::kMissingContig, record);
  }
  if (record_ == kSeveralRecords) {
    throw Error(where_in_file(record) + ": several records of " + in_quotes(features_.path()) +
                " are named " + in_quotes(contig_));
  }
  // The end is exclusive. After a REF of 2 residues applied at position 10 it is 12, so a record
  // at 11 is skipped and one at 12 goes on.
  if (record.position < applied_end_) return skip(SkipReason::kOverlap, record);
  const std::string genome =
      features_.residues(record_, record.position, record.position + record.ref.size());
  if (!same_letters(genome, record.ref)) {
    throw Error(where_in_file(record) + ": REF " + in_quotes(record.ref, 40) + " at " +
                in_quotes(contig_) + " position " + std::to_string(record.position + 1) +
                " does not match the genome, which holds " + in_quotes(genome, 40) + " there" +
                (genome.size() < record.ref.size() ? " (the record ends)" : ""));
  }
  // The allele takes the letter case of the genome's residue at POS.
  allele_.assign(record.allele);
  const bool lower_case = !genome.empty() && std::islower(static_cast<unsigned char>(genome[0]));
  std::ranges::transform(allele_, allele_.begin(), lower_case ? lower : upper);
  const std::size_t kind_lead = common_lead(record.ref, allele_, true);
  // After the case change the allele may still spell REF, as "a" does "A"; nothing would change,
  // so the record counts as having no allele.
  if (kind_lead == record.ref.size() && kind_lead == allele_.size()) {
    return skip(SkipReason::kNoAllele, record);
  }
  tally_.applied(kind_of(record.ref.size() - kind_lead, allele_.size() - kind_lead));
  // Residues whose case the allele changes are replaced, not kept.
  const std::size_t lead = common_lead(genome, allele_, false);
  edit = RecordEdit{};
  // Only what follows the shared lead is cut. For genome "AC", REF "AC" and allele "ACG" at
  // position 10, lead is 2, the cut is the empty range 12 to 12, and one residue, "G", is
  // inserted.
  edit.cut_start = record.position + lead;
  edit.cut_end = record.position + record.ref.size();
  edit.insert_length = allele_.size() - lead;
  // Read before the append below, so that it points at this allele's first residue in the shared
  // text.
  edit.allele_offset = alleles.size();
  edit.table_line = record.place;
  alleles.append(allele_, lead);
  applied_end_ = edit.cut_end;
  return true;
}

void VariantSelector::check_some_applied() const {
  // A VCF without records, or one whose records were skipped for other reasons alone, passes.
  if (tally_.applied_count() == 0 && tally_.skipped_count(SkipReason::kMissingContig) > 0) {
    throw Error(missing_contigs_hint(features_, source_.path, first_missing_contig_));
  }
}

}  // namespace fasplice
