/*
 * Streams the pieces of one edited sequence into a FASTA output and settles the index that goes
 * with it. write_fasta sizes the sequence, decides on the index, then has stream_piece push the
 * pieces into the sink of each record that the output opens. Only after the output is finished is
 * the index derived from what was written.
 */
#include "splice/write_fasta.h"

#include <algorithm>
#include <cstdint>

#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/output_index.h"
#include "splice/reverse_complement.h"

namespace fasplice {

void stream_piece(const SequencePiece& piece, ResidueSink& sink) {
  if (piece.file == nullptr) {
    // A piece without a file and without held residues sends nothing to the sink.
    if (!piece.held.empty()) {
      sink.take({piece.held.data(), piece.held.size(), piece.held.size(), piece.held.size(), 0});
    }
  } else if (piece.reverse_complement) {
    stream_reverse_complement(*piece.file, piece.record, piece.begin, piece.end, sink);
  } else {
    piece.file->stream_residues(piece.record, piece.begin, piece.end, sink);
  }
}

bool output_index_wanted(const std::string& output, std::span<IndexedFasta* const> inputs) {
  return index_stands_beside(output) || std::any_of(inputs.begin(), inputs.end(), [&](auto* file) {
           return file->writes_index_beside(output);
         });
}

namespace {

bool index_wanted_for(const std::string& output, IndexedFasta& features,
                      std::span<const SequencePiece> merged_seq) {
  // A file shared by several pieces is listed once for each, which cannot change an any-of answer.
  std::vector<IndexedFasta*> inputs{&features};
  for (const SequencePiece& piece : merged_seq) inputs.push_back(piece.file);
  return output_index_wanted(output, inputs);
}

}  // namespace

bool write_fasta(OutputGroup& outputs, const std::string& output, IndexedFasta& features,
                 std::span<const SequencePiece> merged_seq, const OutputEncoding& encoding,
                 IndexBeside beside) {
  const std::vector<std::string_view> header_texts = features.header_views();
  std::uint64_t residues = 0;
  for (const SequencePiece& piece : merged_seq) {
    // A piece may reach past its record: with 10 residues, [8, 20) counts 2. One beginning at 12
    // counts none, and the test below keeps the unsigned subtraction from wrapping.
    const std::uint64_t end = std::min(piece.end, piece.file->residue_count(piece.record));
    if (piece.begin < end) residues += end - piece.begin;
  }
  // Settled before the output is opened, since its constructor takes the answer; kAlways skips the
  // look at the paths.
  const bool index_wanted =
      beside == IndexBeside::kAlways || index_wanted_for(output, features, merged_seq);
  RepeatedSequenceOutput file(output, header_texts, index_wanted, encoding, residues);
  // The output decides how often the pieces are streamed: the loop ends when begin_record returns
  // null.
  while (ResidueSink* sink = file.begin_record()) {
    for (const SequencePiece& piece : merged_seq) stream_piece(piece, *sink);
    file.end_record();
  }
  // The removed residues are not read, but the edit rests on the first record's length.
  features.confirm_length(0);
  const WrittenSequence written = file.finish(outputs);
  const std::optional<std::vector<FaiRecord>> index =
      index_of_written_fasta(std::span<const std::string_view>(header_texts), written);
  // Also called when no index could be made, with an empty optional.
  refresh_index_beside(outputs, output, index, written.block_index, beside);
  return index.has_value();
}

}  // namespace fasplice
