#pragma once

namespace fasplice {

// What lifting did to one feature line of an edited record.
enum class LiftOutcome {
  kUnchanged,  // before every edit of its record: the line is copied as it stood
  kShifted,    // edits lie only before it: positions moved, nothing else
  kChanged,    // trimmed, split, or holding an edit: marked (GFF3, GTF) with the change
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
