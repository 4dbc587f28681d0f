#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/output_group.h"
#include "fasta/compress/libdeflate_deflater.h"
#include "fasta/format/residue_sink.h"

namespace fasplice {

// Hands the residues of the output's sequence to a sink, in order. It may be called more than
// once, and must hand the same residues each time.
using SequenceStreamer = std::function<void(ResidueSink&)>;

struct WrittenSequence {
  std::uint64_t residues = 0;
  std::uint64_t invisible_residues = 0;  // outside visible ASCII; counted only where asked
  std::string block_index;               // of a BGZF output: its `.gzi` content
};

// How the output file is laid down: plain FASTA, or BGZF (gzip members of at most 64 KiB that
// zcat, bgzip and samtools read, with a block index).
struct OutputEncoding {
  bool bgzf = false;
  int level = kDefaultCompressionLevel;
  unsigned threads = 1;  // compressing threads
};

// The bytes of a record's header line as the writer writes it: ">" + `header_text` with every '\r'
// removed + "\n".
std::uint64_t header_line_bytes(std::string_view header_text);
// Hands that line to `take` in pieces of at most 4 KiB (a short line in one), so that a header of
// any length is written without a copy of it whole.
void for_each_header_piece(std::string_view header_text,
                           const std::function<void(std::string_view)>& take);

// BGZF where the name ends in ".gz", ".bgz" or ".bgzf"; plain FASTA for every other name.
OutputEncoding encoding_for(const std::string& output_path, unsigned threads = 1);

// Writes `output_path` (through ReplacingFile, added to `outputs`, which replaces an existing file
// once it commits) with one record per header text, in order: ">" + the header text with every '\r'
// removed + "\n", then the sequence in lines of kResiduesPerLine residues, the last holding the
// remaining 1 to kResiduesPerLine; an empty sequence gives one empty line. Every record carries the
// same sequence, of `sequence_residues` residues: it is streamed once, and where the output is a
// file of our own, later records are written while the first one's lines pass, at the places they
// will stand (where the output is compressed or is not a file of our own, as a pipe, the sequence
// is streamed again for each record). A sequence of another length fails the write.
// Memory stays bounded whatever the sizes. Throws Error naming `output_path` when it cannot be
// created, written or closed, and whatever `stream_sequence` throws.
WrittenSequence write_records(OutputGroup& outputs, const std::string& output_path,
                              std::span<const std::string_view> header_texts,
                              const SequenceStreamer& stream_sequence, bool count_invisible,
                              const OutputEncoding& encoding, std::uint64_t sequence_residues);
WrittenSequence write_records(OutputGroup& outputs, const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              const SequenceStreamer& stream_sequence, bool count_invisible,
                              const OutputEncoding& encoding, std::uint64_t sequence_residues);

// The same for a sequence held in memory, committed at once.
WrittenSequence write_records(const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              std::string_view sequence);

}  // namespace fasplice
