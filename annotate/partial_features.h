#pragma once

namespace fasplice {

// What becomes of a transcript whose parts an edit removes, trims or cuts.
enum class PartialFeatures {
  kSplit,  // each line is lifted on its own: parts split or trimmed, containers stretched
  kDrop,   // the transcript goes whole to the unmapped file (see PartialDrop)
  // As kSplit, but a part that an insertion or replacement lies strictly inside stretches or
  // shrinks over it (one line), as containers do.
  kStretch,
};

}  // namespace fasplice
