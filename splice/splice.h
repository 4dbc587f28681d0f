#pragma once

#include <array>
#include <cstdint>

#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/write_fasta.h"

namespace fasplice {

// A position of the command line as a cut point on a record of `residue_count` residues, in the
// manner of slice bounds: a negative position counts back from the end, and the result is held
// to [0, residue_count].
std::uint64_t resolve_position(std::int64_t position, std::uint64_t residue_count);

// What the spliced sequence is made of, without holding it: residues [0, s) of the input's first
// record, all residues of the insert's first record, then residues [e, L) of the input's first
// record. When s > e, residues [e, s) stand twice, as the bounds say.
struct SplicePlan {
  std::uint64_t input_residues = 0;     // L
  std::uint64_t insert_residues = 0;    // I
  std::uint64_t cut_start = 0;          // s
  std::uint64_t cut_end = 0;            // e
  std::array<SequencePiece, 3> pieces;  // prefix, insert, suffix

  bool doubles_residues() const { return cut_start > cut_end; }
  std::uint64_t spliced_residues() const {
    return cut_start + insert_residues + (input_residues - cut_end);
  }
};

// The plan of the splice of the first records of `features` and `ist` at `start` and `end` (see
// resolve_position). The removed residues are checked to stand where the input's layout says, so
// that its length is known to be right. Throws Error when either file holds no record, and
// LayoutMismatchError (see read_consistently).
SplicePlan splice_first_records(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                                std::int64_t end);

}  // namespace fasplice
