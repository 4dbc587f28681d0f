#pragma once

#include <cstdint>
#include <string>

#include "fasta/format/residue_sink.h"
#include "fasta/reader/indexed_fasta.h"

namespace fasplice {

// The complement of a residue: A/T (and U to A), C/G and the IUPAC ambiguity codes (R/Y, K/M,
// B/V, D/H; S, W and N are their own), letter case kept; '\0' for a character without one.
char complement_of(char residue);

// Hands residues [begin, end) of record `record` of `file` to `sink` reverse-complemented, last
// residue first, read backwards in pieces of bounded size. Throws Error naming the file, the
// record and the character for a residue without a complement.
void stream_reverse_complement(IndexedFasta& file, std::size_t record, std::uint64_t begin,
                               std::uint64_t end, ResidueSink& sink);

}  // namespace fasplice
