#pragma once

#include <cstdint>

#include "splice/model/splice_edit.h"

namespace fasplice {

// Where a range [a, b) of the old first record stands against the edit.
enum class Overlap {
  kBefore,  // b <= s: unchanged
  kAfter,   // a >= e: shifted
  kInside,  // within the removed residues: gone
  kLeft,    // a < s < b <= e: keeps [a, s)
  kRight,   // s <= a < e < b: keeps [e, b), which now starts after the insert
  kSpans,   // a < s and b > e (or, for a pure insertion, a < s < b): the insert lands inside
};

// Positions of the old first record (from 0) against an edit, seen as one removed range [s, e)
// with e >= s and I residues put in its place. When the edit's start lies past its end, the
// residues [e, s) that stand twice map to their first copy: the edit is then a pure insertion at
// s of the insert and the second copy, I + (s - e) residues, the same alignment the chain gives.
class CoordinateMap {
 public:
  explicit CoordinateMap(const SpliceEdit& edit);

  std::uint64_t removed_start() const { return removed_start_; }
  std::uint64_t removed_end() const { return removed_end_; }
  std::uint64_t inserted_length() const { return inserted_length_; }
  // Where the first residue after the insert stands in the new record.
  std::uint64_t after_insert() const { return removed_start_ + inserted_length_; }

  Overlap classify(std::uint64_t a, std::uint64_t b) const;
  // A position at or after the removed range, moved by I - (e - s).
  std::uint64_t shifted(std::uint64_t position) const {
    return position - removed_end_ + after_insert();
  }
  // The new position of a range's start (`start_of`) or end (`end_of`); a start within the removed
  // range moves past the insert, an end within it moves back to s.
  std::uint64_t start_of(std::uint64_t position) const;
  std::uint64_t end_of(std::uint64_t position) const;

 private:
  std::uint64_t removed_start_;
  std::uint64_t removed_end_;
  std::uint64_t inserted_length_;
};

}  // namespace fasplice
