/*
 * Walks the input records of a plan and writes, for each whose residues are its own, either a
 * chain or the reason why it has none. make_chains fills the writer's blocks for one record, then
 * add_record turns them into text and empties them for the next, so a record's blocks must be
 * added before its add_record call.
 */
#include "edit/chain.h"

#include <cstdint>

#include "base/io/error.h"
#include "edit/coordinate_map.h"

namespace fasplice {

void ChainWriter::add_record(const InputRecord& input, std::uint64_t new_length) {
  if (input.length == 0) {
    chains_.reasons_for_none.push_back("record " + in_quotes(input.name) +
                                       " has no residues: nothing aligns");
  } else if (blocks_.empty()) {
    chains_.reasons_for_none.push_back("the whole of record " + in_quotes(input.name) +
                                       " is replaced: no residue of it stands in the new record");
  } else {
    // Only a record that gets a chain takes an ID, so the IDs run on without gaps.
    blocks_.append_to(text_, input.name, input.length, new_length, ++id_);
  }
  blocks_ = RecordChain(direction_);
}

void ChainWriter::add_removed(const InputRecord& input) {
  chains_.reasons_for_none.push_back("record " + in_quotes(input.name) +
                                     " is removed: no residue of it stands in the output");
}

ChainFile ChainWriter::finish() {
  // Tests the count of chains, not the text, which a caller may have written out and cleared.
  if (id_ > 0) chains_.text = std::move(text_);
  return std::move(chains_);
}

ChainFile make_chains(const EditPlan& plan, ChainDirection direction) {
  ChainWriter chains(direction);
  std::vector<KeptPiece> pieces;
  for (std::size_t record = 0; record < plan.input_records.size(); ++record) {
    // A record that carries another's residues does not align with its own.
    if (plan.residues_source(record) != record) continue;
    const InputRecord& input = plan.input_records[record];
    if (plan.removes(record)) {
      chains.add_removed(input);
      continue;
    }
    const EditedRecord* edited = plan.edits_of(record);
    if (edited == nullptr) {
      // An unedited record without residues comes here too, with a block of size 0; add_record
      // tests the length first.
      chains.blocks().add_block(0, 0, input.length);
      chains.add_record(input, input.length);
      continue;
    }
    // The stretches between the edits; those that no residue separates (an edit that changes
    // nothing, a substitution) join.
    const CoordinateMap map(*edited);
    map.pieces_of(0, map.old_length(), pieces);
    for (const KeptPiece& piece : pieces) {
      chains.blocks().add_block(piece.old_start, piece.new_start, piece.old_end - piece.old_start);
    }
    chains.add_record(input, map.new_length());
  }
  return chains.finish();
}

}  // namespace fasplice
