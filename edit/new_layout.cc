/*
 * Walks the edits once in order, with `kept_from` tracking the old position and `new_at` the new
 * one.
 */
#include "edit/new_layout.h"

#include <algorithm>

namespace fasplice {

std::vector<NewStretch> new_layout(const EditedRecord& record) {
  std::vector<NewStretch> stretches;
  stretches.reserve(2 * record.edits.size() + 1);
  std::uint64_t kept_from = 0, new_at = 0;
  const auto keep = [&](std::uint64_t end) {
    // Edits that touch, such as two insertions at 12, leave no empty stretch between them.
    if (end <= kept_from) return;
    stretches.push_back({NewStretch::kKept, kept_from, end, new_at, end - kept_from});
    new_at += end - kept_from;
  };
  for (std::size_t i = 0; i < record.edits.size(); ++i) {
    const RecordEdit& edit = record.edits[i];
    keep(edit.cut_start);
    stretches.push_back({i, 0, 0, new_at, edit.insert_length});
    new_at += edit.insert_length;
    // For cut [6, 2) this gives 2, so residues from 2 on are kept again.
    kept_from = std::max(kept_from, edit.cut_end);
  }
  keep(record.old_length);
  return stretches;
}

}  // namespace fasplice
