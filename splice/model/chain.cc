/*
 * Turns one edit into the text of a chain alignment between the old record and the new one. A
 * CoordinateMap reduces the edit to one removed range and one inserted length; the kept stretches
 * on either side become the blocks, and the header's bounds are trimmed to them. An edit that
 * leaves no old residue in place gives a reason instead of a text.
 */
#include "splice/model/chain.h"

#include <cstdint>

#include "splice/model/coordinate_map.h"

namespace fasplice {

ChainFile make_chain(const SpliceEdit& edit) {
  const std::uint64_t old_length = edit.old_length;
  if (old_length == 0) {
    return {std::nullopt, "record '" + edit.record_name + "' has no residues: nothing aligns"};
  }
  const CoordinateMap map(edit);
  const std::uint64_t before = map.removed_start();            // block [0, s)
  const std::uint64_t after = old_length - map.removed_end();  // block [e, L)
  if (before == 0 && after == 0) {
    return {std::nullopt, "the whole of record '" + edit.record_name +
                              "' is replaced: no residue of it stands in the new record"};
  }
  // A side without kept residues is trimmed off: with s = 0 the chain starts at e in the target
  // and just after the insert in the query.
  const std::uint64_t target_start = before > 0 ? 0 : map.removed_end();
  const std::uint64_t target_end = after > 0 ? old_length : map.removed_start();
  const std::uint64_t query_start = before > 0 ? 0 : map.after_insert();
  const std::uint64_t query_end = after > 0 ? edit.new_length() : map.removed_start();
  const std::string name = edit.record_name;

  std::string text = "chain " + std::to_string(before + after) + " " + name + " " +
                     std::to_string(old_length) + " + " + std::to_string(target_start) + " " +
                     std::to_string(target_end) + " " + name + " " +
                     std::to_string(edit.new_length()) + " + " + std::to_string(query_start) + " " +
                     std::to_string(query_end) + " 1\n";
  // With L = 10, s = 3, e = 5 and I = 4 the score is 8, the sizes are 10 and 12, and the lines "3
  // 2 4" and "5" follow.
  const std::uint64_t target_gap = map.removed_end() - map.removed_start();
  const std::uint64_t query_gap = map.inserted_length();
  if (before > 0 && after > 0 && target_gap == 0 && query_gap == 0) {
    text += std::to_string(old_length) + "\n";  // nothing changed: one block
  } else if (before > 0 && after > 0) {
    text += std::to_string(before) + " " + std::to_string(target_gap) + " " +
            std::to_string(query_gap) + "\n" + std::to_string(after) + "\n";
  } else {
    text += std::to_string(before + after) + "\n";
  }
  text += "\n";
  return {std::move(text), ""};
}

}  // namespace fasplice
