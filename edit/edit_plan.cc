/*
 * Answers queries on a plan's edits and adds whole-record changes to it. Lookups are binary
 * searches, so `edited` and `removed_records` must stay ascending by record index; add_record and
 * remove_record place their entries to keep that order.
 */
#include "edit/edit_plan.h"

#include <algorithm>

#include "base/io/error.h"

namespace fasplice {
namespace {

// The first of `edited` (by record index, ascending) whose record is `record` or after it.
template <typename Records>
auto first_from(Records& edited, std::size_t record) {
  return std::lower_bound(edited.begin(), edited.end(), record,
                          [](const EditedRecord& edited_record, std::size_t index) {
                            return edited_record.record < index;
                          });
}

}  // namespace

std::uint64_t EditedRecord::new_length() const {
  std::uint64_t length = old_length;
  for (const RecordEdit& edit : edits) {
    length += edit.insert_length;
    // The lengths are unsigned, so the larger cut position decides whether to subtract or add.
    // With old length 10, cut_start 6, cut_end 2 and an insert of 3, the result is 10 + 3 + 4 =
    // 17.
    if (edit.cut_end >= edit.cut_start) {
      length -= edit.cut_end - edit.cut_start;
    } else {
      length += edit.cut_start - edit.cut_end;
    }
  }
  return length;
}

std::string EditPlan::source_of(const RecordEdit& edit) const {
  if (!edit.has_allele()) return file_line(table_path, edit.table_line);
  if (vcf_counts_records) return in_quotes(vcf_path) + " record " + std::to_string(edit.table_line);
  return file_line(vcf_path, edit.table_line);
}

const EditedRecord* EditPlan::edits_of(std::size_t record) const {
  const auto found = first_from(edited, record);
  return found != edited.end() && found->record == record ? &*found : nullptr;
}

bool EditPlan::removes(std::size_t record) const {
  return std::binary_search(removed_records.begin(), removed_records.end(), record);
}

void EditPlan::add_record(const std::string& name, RecordEdit insert) {
  insert.cut_start = 0;
  insert.cut_end = 0;
  // Added records sit last in `edited`, so its back tells the next index: with 3 input records the
  // first added gets 3, the next 4.
  const std::size_t index = edited.empty() || !is_new_record(edited.back())
                                ? input_records.size()
                                : edited.back().record + 1;
  edited.push_back({index, name, 0, {std::move(insert)}});
}

// Call at most once per record: neither list is checked for an existing entry. The sorted insert
// also puts the removal ahead of records already added, whose indices are higher.
void EditPlan::remove_record(std::size_t record, std::uint64_t table_line) {
  RecordEdit removal;
  removal.cut_end = input_records[record].length;
  removal.table_line = table_line;
  removed_records.insert(std::lower_bound(removed_records.begin(), removed_records.end(), record),
                         record);
  edited.insert(first_from(edited, record),
                {record, input_records[record].name, removal.cut_end, {std::move(removal)}});
}

}  // namespace fasplice
