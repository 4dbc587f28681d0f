#pragma once

#include <optional>
#include <string>

#include "splice/model/splice_edit.h"

namespace fasplice {

struct ChainFile {
  // The chain from the old first record (target) to the new one (query), both named
  // `record_name`, in the UCSC format: "chain SCORE tName tSize + tStart tEnd qName qSize +
  // qStart qEnd 1", lines "size dt dq", a last line "size", then a blank line. Positions from 0;
  // the score is the sum of the block sizes; no block is empty, so an edit at either end of the
  // record starts or ends the chain at the first or last aligned residue. Residues that stand
  // twice (start past end) align with their first copy. Empty when no residue aligns.
  std::optional<std::string> text;
  // When `text` is empty: why (the whole record is replaced, or the record has no residues).
  std::string reason_for_none;
};

ChainFile make_chain(const SpliceEdit& edit);

}  // namespace fasplice
