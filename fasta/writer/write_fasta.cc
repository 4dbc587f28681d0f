/*
 * Streams the pieces of the merged sequence from their source files into write_records, together
 * with the header texts of `features`. The residue total and whether an index is expected are
 * worked out beforehand, as write_records takes both; its result then feeds the index refresh.
 */
#include "fasta/writer/write_fasta.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "fasta/io/posix_io.h"
#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/output_index.h"

namespace fasplice {
namespace {

// stat follows symbolic links, so different spellings of one file match; a path that cannot be
// examined, such as an output not yet there, matches nothing.
bool same_path_file(const std::string& a, const std::string& b) {
  struct stat a_info, b_info;
  return ::stat(a.c_str(), &a_info) == 0 && ::stat(b.c_str(), &b_info) == 0 &&
         same_file(a_info, b_info);
}

// An index stands beside the output, or will before it is committed: the one that an input
// written over writes beside itself once its guessed layout is confirmed.
bool index_beside_output(const std::string& output, const IndexedFasta& features,
                         std::span<const SequencePiece> merged_seq) {
  if (index_stands_beside(output)) return true;
  const auto guessed_here = [&](const IndexedFasta& file) {
    return file.layout_guessed() && same_path_file(file.path(), output);
  };
  return guessed_here(features) ||
         std::any_of(merged_seq.begin(), merged_seq.end(),
                     [&](const SequencePiece& piece) { return guessed_here(*piece.file); });
}

}  // namespace

void write_fasta(OutputGroup& outputs, const std::string& output, IndexedFasta& features,
                 std::span<const SequencePiece> merged_seq, const OutputEncoding& encoding) {
  const std::vector<std::string> header_texts = features.header_texts();
  std::uint64_t residues = 0;
  for (const SequencePiece& piece : merged_seq) {
    // A piece may reach past its record, so its end is cut to the record's length: 10 to 100 in a
    // record of 50 counts 40.
    const std::uint64_t end = std::min(piece.end, piece.file->residue_count(piece.record));
    // The counts are unsigned: without this test, a piece beginning past the end would wrap to a
    // huge number.
    if (piece.begin < end) residues += end - piece.begin;
  }
  const WrittenSequence written = write_records(
      outputs, output, header_texts,
      [merged_seq](ResidueSink& sink) {
        for (const SequencePiece& piece : merged_seq) {
          piece.file->stream_residues(piece.record, piece.begin, piece.end, sink);
        }
      },
      index_beside_output(output, features, merged_seq), encoding, residues);
  refresh_index_beside(outputs, output, header_texts, written);
}

}  // namespace fasplice
