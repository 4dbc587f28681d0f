/*
 * Turns the records of a VCF into edits and adds them to a plan that may already hold a table's
 * edits. One pass over the reader asks the selector for each record's target and whether it
 * applies, and gathers the accepted edits by FASTA record. The plan's own edits are joined only
 * after the whole VCF is read, so a conflict with the table surfaces last.
 */
#include "vcf/variant_edits.h"

#include <algorithm>

#include "base/io/error.h"
#include "splice/splice.h"

namespace fasplice {
namespace {

// Reads the records in order and turns those that apply into edits, record by record.
class VariantPlanner {
 public:
  VariantPlanner(EditPlan& plan, IndexedFasta& features, const VariantSource& source)
      : plan_(plan), features_(features), source_(source), slot_(features.record_count(), kNone) {}

  std::vector<std::string> run() {
    VcfReader reader(source_.path, source_.choice, source_.read_path);
    plan_.vcf_path = source_.path;
    plan_.vcf_counts_records = reader.counts_records();
    VariantSelector selector(features_, source_, reader.counts_records());
    RecordEdit edit;
    for (VcfRecord record; reader.next(record);) {
      const std::size_t target = selector.enter(record);
      if (!selector.take(record, edit, plan_.allele_residues)) continue;
      // Only an accepted record's target is used as an index. Applied variants on records 2, 2 and
      // 0 give slot_[2] = 0 and slot_[0] = 1, so edited_ follows first appearance, not record
      // order.
      if (slot_[target] == kNone) {
        slot_[target] = edited_.size();
        edited_.push_back(
            {target, std::string(record.contig), features_.residue_count(target), {}});
      }
      edited_[slot_[target]].edits.push_back(edit);
    }
    selector.check_some_applied();
    plan_.skipped_variants = std::move(selector.skipped());
    merge();
    return selector.notes();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The variants join the table's edits, if any, record by record.
  void merge() {
    for (EditedRecord& variants : edited_) {
      if (plan_.removes(variants.record)) {
        const RecordEdit& removal = plan_.edits_of(variants.record)->edits.front();
        // Both front() calls have an edit to return: an entry enters edited_ together with its
        // first variant.
        throw Error(plan_.source_of(removal) + ": record " + in_quotes(variants.name) +
                    " is removed, but " + plan_.source_of(variants.edits.front()) +
                    " is a variant on it");
      }
      const auto found = std::ranges::find(plan_.edited, variants.record, &EditedRecord::record);
      if (found == plan_.edited.end()) {
        plan_.edited.push_back(std::move(variants));
        continue;
      }
      // Appended variants may belong between the table's edits, so the joined list is ordered and
      // checked as a whole; 5-10 from the table and 8-9 from the VCF fail here.
      found->edits.insert(found->edits.end(), variants.edits.begin(), variants.edits.end());
      order_and_check(*found, plan_);
    }
    // Added records have the highest indices: they stay last, in their order.
    std::ranges::stable_sort(plan_.edited, {}, &EditedRecord::record);
  }

  EditPlan& plan_;
  IndexedFasta& features_;
  const VariantSource& source_;
  std::vector<std::size_t> slot_;  // index in edited_ by record, kNone for none
  std::vector<EditedRecord> edited_;
};

}  // namespace

// Changes the plan in place and returns the selector's notes; after an exception the plan may be
// partly filled.
std::vector<std::string> add_variants(EditPlan& plan, IndexedFasta& features,
                                      const VariantSource& source) {
  return VariantPlanner(plan, features, source).run();
}

}  // namespace fasplice
