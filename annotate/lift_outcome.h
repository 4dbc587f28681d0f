#pragma once

namespace fasplice {

// What lifting did to one feature line of the first record.
enum class LiftOutcome {
  kUnchanged,  // before the edit: the line is copied as it stood
  kShifted,    // after the edit: positions moved, nothing else
  kChanged,    // trimmed, split, or holding the edit: marked (GFF3, GTF) with the change
  kRemoved,    // nothing of it is left: the caller lists it as unmapped
};

}  // namespace fasplice
