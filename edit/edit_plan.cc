#include "edit/edit_plan.h"

#include <algorithm>

namespace fasplice {

std::uint64_t EditedRecord::new_length() const {
  std::uint64_t length = old_length;
  for (const RecordEdit& edit : edits) {
    length += edit.insert_length;
    if (edit.cut_end >= edit.cut_start) {
      length -= edit.cut_end - edit.cut_start;
    } else {
      length += edit.cut_start - edit.cut_end;
    }
  }
  return length;
}

const EditedRecord* EditPlan::edits_of(std::size_t record) const {
  const auto found = std::lower_bound(edited.begin(), edited.end(), record,
                                      [](const EditedRecord& edited_record, std::size_t index) {
                                        return edited_record.record < index;
                                      });
  return found != edited.end() && found->record == record ? &*found : nullptr;
}

}  // namespace fasplice
