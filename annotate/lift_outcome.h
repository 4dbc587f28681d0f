#pragma once

namespace fasplice {

// What lifting did to one feature line of the first record.
enum class LiftOutcome {
  kUnchanged,  // before the edit: the line is copied as it stood
  kShifted,    // after the edit: positions moved, nothing else
  kChanged,    // trimmed, split, or holding the edit: marked (GFF3, GTF) with the change
  kRemoved,    // nothing of it is left: the caller lists it as unmapped
};

// What the edits do to the residues of a feature (a BED line's blocks), for the rule that drops
// a feature whole when any of it is cut.
enum class Cut {
  kNone,   // before every edit, moved, or holding an edit only between its blocks
  kPart,   // residues removed, or an insert put in strictly inside, with residues left
  kWhole,  // no residue left
};

}  // namespace fasplice
