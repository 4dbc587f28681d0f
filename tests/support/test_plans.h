#pragma once

// Edit plans for tests, built from a few numbers.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "edit/edit_plan.h"

namespace fasplice::testing_support {

// Residues [start, end) replaced by `insert_length` residues of the insert record `insert_name`.
inline RecordEdit edit_of(std::uint64_t start, std::uint64_t end, std::uint64_t insert_length,
                          std::string insert_name = "ins", bool reverse_complement = false) {
  RecordEdit edit;
  edit.cut_start = start;
  edit.cut_end = end;
  edit.insert_length = insert_length;
  edit.insert_record = 0;
  edit.insert_name = std::move(insert_name);
  edit.reverse_complement = reverse_complement;
  return edit;
}

// A plan over `records` (name and length each) with `edits` on the named records, in the order
// they apply; records without edits stay as they are.
inline EditPlan plan_of(const std::vector<InputRecord>& records,
                        const std::vector<std::pair<std::string, std::vector<RecordEdit>>>& edits) {
  EditPlan plan;
  plan.input_records = records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const auto& [name, record_edits] : edits) {
      if (name != records[i].name) continue;
      plan.edited.push_back({i, name, records[i].length, record_edits});
    }
  }
  return plan;
}

// The run without --record or --batch: one edit of the first record, written under every header.
inline EditPlan repeated_splice_plan(const std::string& name, std::uint64_t old_length,
                                     std::uint64_t start, std::uint64_t end,
                                     std::uint64_t insert_length,
                                     const std::vector<std::string>& other_records = {}) {
  std::vector<InputRecord> records{{name, old_length}};
  for (const std::string& other : other_records) records.push_back({other, 1000});
  EditPlan plan = plan_of(records, {{name, {edit_of(start, end, insert_length)}}});
  plan.splice_repeated = true;
  return plan;
}

}  // namespace fasplice::testing_support
