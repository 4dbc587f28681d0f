#include "splice/write_fasta.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "base/io/posix_io.h"
#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/output_index.h"
#include "splice/reverse_complement.h"

namespace fasplice {
namespace {

bool same_path_file(const std::string& a, const std::string& b) {
  struct stat a_info, b_info;
  return ::stat(a.c_str(), &a_info) == 0 && ::stat(b.c_str(), &b_info) == 0 &&
         same_file(a_info, b_info);
}

bool guessed_here(const IndexedFasta& file, const std::string& output) {
  return file.layout_guessed() && same_path_file(file.path(), output);
}

}  // namespace

void stream_piece(const SequencePiece& piece, ResidueSink& sink) {
  if (piece.reverse_complement) {
    stream_reverse_complement(*piece.file, piece.record, piece.begin, piece.end, sink);
  } else {
    piece.file->stream_residues(piece.record, piece.begin, piece.end, sink);
  }
}

bool output_index_wanted(const std::string& output, std::span<IndexedFasta* const> inputs) {
  return index_stands_beside(output) || std::any_of(inputs.begin(), inputs.end(), [&](auto* file) {
           return guessed_here(*file, output);
         });
}

namespace {

bool index_wanted_for(const std::string& output, IndexedFasta& features,
                      std::span<const SequencePiece> merged_seq) {
  std::vector<IndexedFasta*> inputs{&features};
  for (const SequencePiece& piece : merged_seq) inputs.push_back(piece.file);
  return output_index_wanted(output, inputs);
}

}  // namespace

void write_fasta(OutputGroup& outputs, const std::string& output, IndexedFasta& features,
                 std::span<const SequencePiece> merged_seq, const OutputEncoding& encoding) {
  const std::vector<std::string_view> header_texts = features.header_views();
  std::uint64_t residues = 0;
  for (const SequencePiece& piece : merged_seq) {
    const std::uint64_t end = std::min(piece.end, piece.file->residue_count(piece.record));
    if (piece.begin < end) residues += end - piece.begin;
  }
  const WrittenSequence written = write_records(
      outputs, output, std::span<const std::string_view>(header_texts),
      [merged_seq](ResidueSink& sink) {
        for (const SequencePiece& piece : merged_seq) {
          stream_piece(piece, sink);
        }
      },
      index_wanted_for(output, features, merged_seq), encoding, residues);
  refresh_index_beside(outputs, output, std::span<const std::string_view>(header_texts), written);
}

}  // namespace fasplice
