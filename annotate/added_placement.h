#pragma once

#include <cstdint>
#include <string_view>

namespace fasplice {

// Where one copy of an insert's own features goes: onto `record` of the new sequence, from `at`
// on. A reverse-complemented insert mirrors them within its `insert_length` residues and swaps
// their strands. `id_suffix` ("" for the first copy, "_2", "_3", ... for later ones) keeps the
// GFF3 ID and Parent values and the GTF gene_id and transcript_id values of each copy apart.
struct AddedPlacement {
  std::string_view record;
  std::uint64_t at = 0;
  std::uint64_t insert_length = 0;
  bool reverse_complement = false;
  std::string_view id_suffix;

  // [a, b) of the insert as placed, before the shift to `at`.
  std::uint64_t placed_start(std::uint64_t a, std::uint64_t b) const {
    return reverse_complement ? insert_length - b : a;
  }
  // The least start of the lines still to come once a line of this copy that starts at `start`
  // is written, for an added annotation sorted by start (see SortedOutput::put): mirrored, its
  // lines come in reverse order, anywhere from `at` on.
  std::uint64_t least_start_to_come(std::uint64_t start) const {
    return reverse_complement ? at : start;
  }
};

// '+' and '-' swapped; '.' and '?' stay.
inline char opposite_strand(char strand) {
  return strand == '+' ? '-' : strand == '-' ? '+' : strand;
}

}  // namespace fasplice
