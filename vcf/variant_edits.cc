#include "vcf/variant_edits.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/io/error.h"
#include "splice/splice.h"
#include "vcf/variant_tally.h"

namespace fasplice {
namespace {

constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
constexpr std::size_t kSeveralRecords = kNoRecord - 1;
// FASTA record names listed in the hint for contigs it lacks.
constexpr std::size_t kNamesListed = 5;

// ASCII letter case, as the C locale has it: a loop over an allele of many kilobases vectorises,
// where a call to toupper a residue does not.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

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
    const auto [at, added] = records.try_emplace(features.record(i).fai.name, i);
    if (!added) at->second = kSeveralRecords;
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
  const std::string other = contig.starts_with("chr") ? contig.substr(3) : "chr" + contig;
  return message + " (do the names differ by a prefix, as " + in_quotes(contig) + " and " +
         in_quotes(other) + "?)";
}

// Reads the records in order and turns those that apply into edits, record by record.
class VariantPlanner {
 public:
  VariantPlanner(EditPlan& plan, IndexedFasta& features, const VariantSource& source)
      : plan_(plan),
        features_(features),
        source_(source),
        records_(records_by_name(features)),
        slot_(features.record_count(), kNoRecord) {}

  std::vector<std::string> run() {
    VcfReader reader(source_.path, source_.choice);
    plan_.vcf_path = source_.path;
    plan_.vcf_counts_records = reader.counts_records();
    for (VcfRecord record; reader.next(record);) take(record);
    if (tally_.applied_count() == 0 && tally_.skipped_count(SkipReason::kMissingContig) > 0) {
      throw Error(missing_contigs_hint(features_, source_.path, first_missing_contig_));
    }
    merge();
    return tally_.notes(source_.path);
  }

 private:
  std::string where(const VcfRecord& record) const {
    return plan_.vcf_counts_records ? "record " + std::to_string(record.place)
                                    : numbered_line(record.place);
  }
  void skip(SkipReason reason, const VcfRecord& record) {
    tally_.skipped(reason, where(record));
    if (source_.list_skipped) {
      plan_.skipped_variants.push_back({where(record), std::string(record.contig), record.position,
                                        record.position + record.ref.size(),
                                        std::string(reason_name(reason))});
    }
  }
  std::string where_in_file(const VcfRecord& record) const {
    return in_quotes(source_.path) + " " + where(record);
  }

  void check_order(const VcfRecord& record) {
    if (record.contig != contig_) {
      contig_ = record.contig;
      if (!contigs_seen_.insert(contig_).second) {
        throw Error(where_in_file(record) + ": the VCF is not sorted: contig " +
                    in_quotes(contig_) + " comes back after records of others");
      }
      last_position_ = 0;
      applied_end_ = 0;
      record_ = kNoRecord;
      if (const auto found = records_.find(contig_); found != records_.end()) {
        record_ = found->second;
      }
    }
    if (record.position < last_position_) {
      throw Error(where_in_file(record) + ": the VCF is not sorted: position " +
                  std::to_string(record.position + 1) + " on contig " + in_quotes(contig_) +
                  " comes after position " + std::to_string(last_position_ + 1));
    }
    last_position_ = record.position;
  }

  void take(const VcfRecord& record) {
    check_order(record);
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
    if (kind_lead == record.ref.size() && kind_lead == allele_.size()) {
      return skip(SkipReason::kNoAllele, record);
    }
    tally_.applied(kind_of(record.ref.size() - kind_lead, allele_.size() - kind_lead));
    // Residues whose case the allele changes are replaced, not kept.
    const std::size_t lead = common_lead(genome, allele_, false);
    RecordEdit edit;
    edit.cut_start = record.position + lead;
    edit.cut_end = record.position + record.ref.size();
    edit.insert_length = allele_.size() - lead;
    edit.allele_offset = plan_.allele_residues.size();
    edit.table_line = record.place;
    plan_.allele_residues.append(allele_, lead);
    if (slot_[record_] == kNoRecord) {
      slot_[record_] = edited_.size();
      edited_.push_back({record_, contig_, features_.residue_count(record_), {}});
    }
    edited_[slot_[record_]].edits.push_back(edit);
    applied_end_ = edit.cut_end;
  }

  // The variants join the table's edits, if any, record by record.
  void merge() {
    for (EditedRecord& variants : edited_) {
      if (plan_.removes(variants.record)) {
        const RecordEdit& removal = plan_.edits_of(variants.record)->edits.front();
        throw Error(plan_.source_of(removal) + ": record " + in_quotes(variants.name) +
                    " is removed, but " + plan_.source_of(variants.edits.front()) +
                    " is a variant on it");
      }
      const auto found = std::ranges::find(plan_.edited, variants.record, &EditedRecord::record);
      if (found == plan_.edited.end()) {
        plan_.edited.push_back(std::move(variants));
        continue;
      }
      found->edits.insert(found->edits.end(), variants.edits.begin(), variants.edits.end());
      order_and_check(*found, plan_);
    }
    // Added records have the highest indices: they stay last, in their order.
    std::ranges::stable_sort(plan_.edited, {}, &EditedRecord::record);
  }

  EditPlan& plan_;
  IndexedFasta& features_;
  const VariantSource& source_;
  const std::unordered_map<std::string, std::size_t> records_;
  std::vector<std::size_t> slot_;  // index in edited_ by record, kNoRecord for none
  std::vector<EditedRecord> edited_;
  VariantTally tally_;
  std::string allele_;
  // The contig being read, its record (kNoRecord where the FASTA lacks it), the positions reached.
  std::string contig_;
  std::unordered_set<std::string> contigs_seen_;
  std::size_t record_ = kNoRecord;
  std::uint64_t last_position_ = 0;
  std::uint64_t applied_end_ = 0;  // the end of REF of the last variant applied on the contig
  std::string first_missing_contig_;
};

}  // namespace

std::vector<std::string> add_variants(EditPlan& plan, IndexedFasta& features,
                                      const VariantSource& source) {
  return VariantPlanner(plan, features, source).run();
}

}  // namespace fasplice
