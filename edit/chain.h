#pragma once

#include <optional>
#include <string>
#include <vector>

#include "edit/edit_plan.h"
#include "edit/record_chain.h"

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

// Builds a ChainFile record after record, in the input's order.
class ChainWriter {
 public:
  explicit ChainWriter(ChainDirection direction) : direction_(direction), blocks_(direction) {}

  ChainDirection direction() const { return direction_; }
  // The aligned blocks of the record that add_record adds next.
  RecordChain& blocks() { return blocks_; }
  // Adds the chain of `input`, now `new_length` residues long, from its blocks, or where it has
  // no residues or none of them stands in the new record, the reason why it has none.
  void add_record(const InputRecord& input, std::uint64_t new_length);
  // Adds the reason why `input`, removed, has no chain.
  void add_removed(const InputRecord& input);
  // The chains' text so far: a caller may write it out as records are added, and clear it.
  std::string& text() { return text_; }
  // The chains and the reasons for none: the text left (empty where it was all written out),
  // where some record has a chain.
  ChainFile finish();

 private:
  ChainDirection direction_;
  RecordChain blocks_;
  ChainFile chains_;
  std::string text_;
  std::uint64_t id_ = 0;
};

ChainFile make_chains(const EditPlan& plan, ChainDirection direction = ChainDirection::kOldToNew);

}  // namespace fasplice
