/*
 * Maps positions of the old record into the new one around a single removed range, which the
 * constructor normalizes so that its end never lies before its start.
 */
#include "splice/model/coordinate_map.h"

#include <algorithm>

namespace fasplice {

// With s = 8, e = 5 and I = 2 the removed range becomes the empty [8, 8) and the inserted length 2
// + 3 = 5.
CoordinateMap::CoordinateMap(const SpliceEdit& edit)
    : removed_start_(edit.cut_start),
      removed_end_(std::max(edit.cut_start, edit.cut_end)),
      inserted_length_(edit.insert_length +
                       (edit.cut_start - std::min(edit.cut_start, edit.cut_end))) {}

Overlap CoordinateMap::classify(std::uint64_t a, std::uint64_t b) const {
  if (b <= removed_start_) return Overlap::kBefore;
  if (a >= removed_end_) return Overlap::kAfter;
  if (a >= removed_start_) return b <= removed_end_ ? Overlap::kInside : Overlap::kRight;
  return b <= removed_end_ ? Overlap::kLeft : Overlap::kSpans;
}

std::uint64_t CoordinateMap::start_of(std::uint64_t position) const {
  if (position < removed_start_) return position;
  return position >= removed_end_ ? shifted(position) : after_insert();
}

// An end equal to s stays before the insert, while start_of moves a start equal to s past it, so
// neither range takes in inserted residues.
std::uint64_t CoordinateMap::end_of(std::uint64_t position) const {
  if (position <= removed_start_) return position;
  return position > removed_end_ ? shifted(position) : removed_start_;
}

}  // namespace fasplice
