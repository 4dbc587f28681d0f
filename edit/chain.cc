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

// One side of the aligned blocks of a record: where they start in it and its length.
struct ChainSide {
  std::uint64_t length = 0;
  std::vector<std::uint64_t> starts;
};

// The chain of one record from `target` to `query`, whose blocks have the sizes `sizes`
// (none empty).
void append_chain(const std::string& name, const ChainSide& target, const ChainSide& query,
                  const std::vector<std::uint64_t>& sizes, std::uint64_t id, std::string& text) {
  std::uint64_t score = 0;
  for (std::uint64_t size : sizes) score += size;
  text += "chain ";
  append_number(text, score, ' ');
  for (const ChainSide* side : {&target, &query}) {
    text += name + " ";
    append_number(text, side->length, ' ');
    text += "+ ";
    append_number(text, side->starts.front(), ' ');
    append_number(text, side->starts.back() + sizes.back(), ' ');
  }
  append_number(text, id, '\n');
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    append_number(text, sizes[i], ' ');
    append_number(text, target.starts[i + 1] - target.starts[i] - sizes[i], ' ');
    append_number(text, query.starts[i + 1] - query.starts[i] - sizes[i], '\n');
  }
  append_number(text, sizes.back(), '\n');
  text += '\n';
}

// The chain of one record with the blocks `pieces` (ascending, none empty), in `direction`.
void append_chain(const std::string& name, std::uint64_t old_length, std::uint64_t new_length,
                  const std::vector<KeptPiece>& pieces, ChainDirection direction, std::uint64_t id,
                  std::string& text) {
  ChainSide old_side{old_length, {}}, new_side{new_length, {}};
  std::vector<std::uint64_t> sizes;
  for (const KeptPiece& piece : pieces) {
    old_side.starts.push_back(piece.old_start);
    new_side.starts.push_back(piece.new_start);
    sizes.push_back(piece.old_end - piece.old_start);
  }
  if (direction == ChainDirection::kOldToNew) {
    append_chain(name, old_side, new_side, sizes, id, text);
  } else {
    append_chain(name, new_side, old_side, sizes, id, text);
  }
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

ChainFile make_chains(const EditPlan& plan, ChainDirection direction) {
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
      append_chain(input.name, input.length, input.length, {{0, input.length, 0}}, direction, ++id,
                   text);
      continue;
    }
    const CoordinateMap map(*edited);
    const std::vector<KeptPiece> blocks = aligned_blocks(map);
    if (blocks.empty()) {
      chains.reasons_for_none.push_back("the whole of record " + in_quotes(input.name) +
                                        " is replaced: no residue of it stands in the new record");
      continue;
    }
    append_chain(input.name, map.old_length(), map.new_length(), blocks, direction, ++id, text);
  }
  if (id > 0) chains.text = std::move(text);
  return chains;
}

}  // namespace fasplice
