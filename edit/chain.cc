#include "edit/chain.h"

#include <cstdint>

#include "base/io/error.h"
#include "edit/coordinate_map.h"

namespace fasplice {
namespace {

void append_number(std::string& text, std::uint64_t number, char after) {
  text += std::to_string(number);
  text += after;
}

// The chain of one record with the blocks `pieces` (ascending, none empty), or a reason when
// there is none.
void append_chain(const std::string& name, std::uint64_t old_length, std::uint64_t new_length,
                  const std::vector<KeptPiece>& pieces, std::uint64_t id, std::string& text) {
  std::uint64_t score = 0;
  for (const KeptPiece& piece : pieces) score += piece.old_end - piece.old_start;
  text += "chain ";
  append_number(text, score, ' ');
  text += name + " ";
  append_number(text, old_length, ' ');
  text += "+ ";
  append_number(text, pieces.front().old_start, ' ');
  append_number(text, pieces.back().old_end, ' ');
  text += name + " ";
  append_number(text, new_length, ' ');
  text += "+ ";
  append_number(text, pieces.front().new_start, ' ');
  append_number(text, pieces.back().new_end(), ' ');
  append_number(text, id, '\n');
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    append_number(text, pieces[i].old_end - pieces[i].old_start, ' ');
    append_number(text, pieces[i + 1].old_start - pieces[i].old_end, ' ');
    append_number(text, pieces[i + 1].new_start - pieces[i].new_end(), '\n');
  }
  append_number(text, pieces.back().old_end - pieces.back().old_start, '\n');
  text += '\n';
}

// The aligned blocks of an edited record: the stretches between its edits, with blocks that no
// residue separates (an edit that changes nothing) joined.
std::vector<KeptPiece> aligned_blocks(const CoordinateMap& map) {
  std::vector<KeptPiece> pieces, blocks;
  map.pieces_of(0, map.old_length(), pieces);
  for (const KeptPiece& piece : pieces) {
    if (piece.old_start == piece.old_end) continue;
    if (!blocks.empty() && blocks.back().old_end == piece.old_start &&
        blocks.back().new_end() == piece.new_start) {
      blocks.back().old_end = piece.old_end;
    } else {
      blocks.push_back(piece);
    }
  }
  return blocks;
}

}  // namespace

ChainFile make_chains(const EditPlan& plan) {
  ChainFile chains;
  std::string text;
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
      append_chain(input.name, input.length, input.length, {{0, input.length, 0}}, ++id, text);
      continue;
    }
    const CoordinateMap map(*edited);
    const std::vector<KeptPiece> blocks = aligned_blocks(map);
    if (blocks.empty()) {
      chains.reasons_for_none.push_back("the whole of record " + in_quotes(input.name) +
                                        " is replaced: no residue of it stands in the new record");
      continue;
    }
    append_chain(input.name, map.old_length(), map.new_length(), blocks, ++id, text);
  }
  if (id > 0) chains.text = std::move(text);
  return chains;
}

}  // namespace fasplice
