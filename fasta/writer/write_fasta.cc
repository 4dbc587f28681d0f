#include "fasta/writer/write_fasta.h"

#include <algorithm>
#include <cstdint>

#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/output_index.h"

namespace fasplice {

void write_fasta(const std::string& output, IndexedFasta& features,
                 std::span<const SequencePiece> merged_seq, const OutputEncoding& encoding) {
  const std::vector<std::string> header_texts = features.header_texts();
  std::uint64_t residues = 0;
  for (const SequencePiece& piece : merged_seq) {
    const std::uint64_t end = std::min(piece.end, piece.file->residue_count(piece.record));
    if (piece.begin < end) residues += end - piece.begin;
  }
  const WrittenSequence written = write_records(
      output, header_texts,
      [merged_seq](ResidueSink& sink) {
        for (const SequencePiece& piece : merged_seq) {
          piece.file->stream_residues(piece.record, piece.begin, piece.end, sink);
        }
      },
      index_stands_beside(output), encoding, residues);
  refresh_index_beside(output, header_texts, written);
}

}  // namespace fasplice
