#pragma once

#include <optional>
#include <string>
#include <vector>

#include "edit/edit_plan.h"

namespace fasplice {

struct ChainFile {
  // One chain per record of the input, in the input's order, from the old record (target) to
  // the new one (query), both under the record's name, in the UCSC format: "chain SCORE tName
  // tSize + tStart tEnd qName qSize + qStart qEnd ID", lines "size dt dq", a last line "size",
  // then a blank line. Positions from 0; the score is the sum of the block sizes; IDs count from
  // 1. An edited record has one gap per edit (edits at one point make one gap) but for
  // substitutions, whose residues align one to one inside a block; no block is empty,
  // so an edit at either end of the record starts or ends its chain at the first or last aligned
  // residue. Residues that stand twice (start past end) align with their first copy. A record
  // that is not edited gets one block. With `splice_repeated`, only the first record has a chain.
  // A removed record has none, and a record the run adds none either: nothing maps to it.
  // Empty when no residue of any record aligns.
  std::optional<std::string> text;
  // Why a record has no chain (all of it is replaced or removed, or it has no residues), one per
  // record.
  std::vector<std::string> reasons_for_none;
};

// Which way the chains map: from the old records to the new ones (as described above), or back
// from the new records (target) to the old ones (query), the same blocks with the roles of the
// two sides exchanged, so that mapping a position through both gives it back.
enum class ChainDirection { kOldToNew, kNewToOld };

ChainFile make_chains(const EditPlan& plan, ChainDirection direction = ChainDirection::kOldToNew);

}  // namespace fasplice
