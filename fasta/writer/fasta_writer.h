#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/output_buffer.h"
#include "base/io/output_group.h"
#include "base/io/replacing_file.h"
#include "fasta/compress/bgzf_writer.h"
#include "fasta/compress/libdeflate_deflater.h"
#include "fasta/format/residue_sink.h"
#include "fasta/writer/sequence_lines.h"

namespace fasplice {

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

// Writes `output_path` (through ReplacingFile, handed to the run's outputs by finish(), which
// replaces an existing file once they commit) with one record per header text, in order: ">" + the
// header text with every '\r' removed + "\n", then the sequence in lines of kResiduesPerLine
// residues, the last holding the remaining 1 to kResiduesPerLine; an empty sequence gives one
// empty line. Every record carries the same sequence, of `sequence_residues` residues, which the
// caller pushes into the sink of each record that begin_record() opens. Where the output is a
// file of our own, only the first record asks for it: later records are written while its lines
// pass, at the places they will stand (where the output is compressed or is not a file of our own,
// as a pipe, every record asks for it). A sequence of another length fails the write.
// Memory stays bounded whatever the sizes. Throws Error naming `output_path` when it cannot be
// created, written or closed.
class RepeatedSequenceOutput {
 public:
  // With `count_invisible`, counts the residues outside visible ASCII (for the output's index).
  RepeatedSequenceOutput(const std::string& output_path,
                         std::span<const std::string_view> header_texts, bool count_invisible,
                         const OutputEncoding& encoding, std::uint64_t sequence_residues);

  // Writes the next record's header and opens its sequence: the residues pushed into the sink
  // returned go in its lines until end_record(). Nullptr once no record asks for the sequence.
  ResidueSink* begin_record();
  void end_record();

  // Writes out what is buffered and hands the file to `outputs`.
  WrittenSequence finish(OutputGroup& outputs);

 private:
  std::string path_;
  std::span<const std::string_view> header_texts_;
  bool count_invisible_;
  std::uint64_t sequence_residues_;
  ReplacingFile file_;
  std::optional<BgzfWriter> compressor_;
  OutputBuffer output_;
  bool mirrored_ = false;
  std::uint64_t expected_block_bytes_ = 0;
  std::uint64_t end_of_file_ = 0;
  std::size_t next_record_ = 0;
  std::uint64_t block_offset_ = 0;
  std::optional<SequenceLines> lines_;
  WrittenSequence written_;
};

}  // namespace fasplice
