#pragma once

#include <cstdint>

#include "fasta/reader/indexed_fasta.h"
#include "fasta/reader/residue_buffer.h"

namespace fasplice {

// A position of the command line as a cut point on a record of `residue_count` residues, in the
// manner of slice bounds: a negative position counts back from the end, and the result is held
// to [0, residue_count].
std::uint64_t resolve_position(std::int64_t position, std::uint64_t residue_count);

// The first record of `features` cut at `start` and `end` (see resolve_position), with all
// residues of the first record of `ist` put into the gap: residues [0, s) of the input, the
// insert, then residues [e, L). When s > e, residues [e, s) stand twice, as the bounds say.
// Throws Error when either file holds no record.
ResidueBuffer splice_first_records(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                                   std::int64_t end);

}  // namespace fasplice
