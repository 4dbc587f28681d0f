#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "edit/edit_plan.h"

namespace fasplice {

// One stretch of an edited record's new residues: old residues [old_start, old_end) kept, or the
// insert of the record's edit `edit` (of no residues for a deletion); and where it starts in the
// new record.
struct NewStretch {
  static constexpr std::size_t kKept = static_cast<std::size_t>(-1);
  std::size_t edit = kKept;  // index in EditedRecord::edits, for an insert
  std::uint64_t old_start = 0;
  std::uint64_t old_end = 0;
  std::uint64_t new_start = 0;
  std::uint64_t length = 0;

  bool kept() const { return edit == kKept; }
  bool operator==(const NewStretch&) const = default;
};

// The new record, stretch after stretch in its order: the old residues up to each edit's cut, its
// insert, and on from its end. Every edit has its stretch; a kept stretch holds residues. Residues
// [e, s) of a single edit with s > e stand twice: kept before the insert and again after it (a
// table's edits never go back). The FASTA output and the coordinate map both read this layout.
std::vector<NewStretch> new_layout(const EditedRecord& record);

}  // namespace fasplice
