#include "edit/chain.h"

#include <cstdint>

#include "base/io/error.h"
#include "edit/coordinate_map.h"
#include "edit/record_chain.h"

namespace fasplice {

ChainFile make_chains(const EditPlan& plan, ChainDirection direction) {
  ChainFile chains;
  std::string text;
  RecordChain chain(direction);
  std::vector<KeptPiece> pieces;
  std::uint64_t id = 0;
  for (std::size_t record = 0; record < plan.input_records.size(); ++record) {
    // A record that carries another's residues does not align with its own.
    if (plan.residues_source(record) != record) continue;
    const InputRecord& input = plan.input_records[record];
    if (plan.removes(record)) {
      chains.reasons_for_none.push_back("record " + in_quotes(input.name) +
                                        " is removed: no residue of it stands in the output");
      continue;
    }
    if (input.length == 0) {
      chains.reasons_for_none.push_back("record " + in_quotes(input.name) +
                                        " has no residues: nothing aligns");
      continue;
    }
    const EditedRecord* edited = plan.edits_of(record);
    if (edited == nullptr) {
      chain.add_block(0, 0, input.length);
      chain.append_to(text, input.name, input.length, input.length, ++id);
      continue;
    }
    // The stretches between the edits; those that no residue separates (an edit that changes
    // nothing, a substitution) join.
    const CoordinateMap map(*edited);
    map.pieces_of(0, map.old_length(), pieces);
    for (const KeptPiece& piece : pieces) {
      chain.add_block(piece.old_start, piece.new_start, piece.old_end - piece.old_start);
    }
    if (chain.empty()) {
      chains.reasons_for_none.push_back("the whole of record " + in_quotes(input.name) +
                                        " is replaced: no residue of it stands in the new record");
      continue;
    }
    chain.append_to(text, input.name, map.old_length(), map.new_length(), ++id);
  }
  if (id > 0) chains.text = std::move(text);
  return chains;
}

}  // namespace fasplice
