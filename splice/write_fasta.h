#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/output_index.h"

namespace fasplice {

// Residues [begin, end) of one record of an opened file, reverse-complemented where asked, or
// residues held in memory (`held`, no file): one piece of the output's sequence.
struct SequencePiece {
  IndexedFasta* file = nullptr;
  std::size_t record = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool reverse_complement = false;
  std::string_view held = {};
};

// Pushes the residues of `piece` into `sink` (see IndexedFasta::stream_residues and
// stream_reverse_complement).
void stream_piece(const SequencePiece& piece, ResidueSink& sink);

// Whether the output's index is wanted: a `.fai` stands beside the output, or will before it is
// committed (see IndexedFasta::writes_index_beside).
bool output_index_wanted(const std::string& output, std::span<IndexedFasta* const> inputs);

// Writes the output of a run: one record per record of `features`, in file order, each under its
// own header and each carrying the residues of `merged_seq` (the pieces of the edited first
// record, whose length is confirmed: see IndexedFasta::confirm_length), piece after piece, in lines
// of 60 (see RepeatedSequenceOutput), plain or compressed as `encoding` says. The pieces are
// streamed from their files while the output is written, never held whole. An index beside the
// output is brought up to date, or with IndexBeside::kAlways written where none stood (see
// refresh_index_beside). The output and its indexes change when `outputs` commits. Returns whether
// an index describes the output. Throws Error, and RecordsChangedError where an input's records
// turn out others than planned on.
bool write_fasta(OutputGroup& outputs, const std::string& output, IndexedFasta& features,
                 std::span<const SequencePiece> merged_seq, const OutputEncoding& encoding = {},
                 IndexBeside beside = IndexBeside::kWhereOneStands);

}  // namespace fasplice
