#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/io/output_buffer.h"
#include "base/io/output_group.h"
#include "base/io/replacing_file.h"
#include "fasta/compress/bgzf_writer.h"
#include "fasta/format/fai_index.h"
#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/sequence_lines.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

// What a FastaOutput wrote: the `.fai` that describes it (nullopt where none does, as for a record
// without residues, a residue outside visible ASCII or a repeated name), and for a BGZF output
// its `.gzi` content.
struct WrittenFasta {
  std::optional<std::vector<FaiRecord>> index;
  std::string block_index;
};

// Writes a FASTA file record after record, each with a sequence of its own, through a
// ReplacingFile: the path changes only when the group it is added to commits. Memory stays
// bounded whatever the sizes.
class FastaOutput {
 public:
  // With `describe`, counts what the output's index needs (residues outside visible ASCII among
  // them); without, finish() gives no index. Throws Error naming `path` when it cannot be created.
  FastaOutput(const std::string& path, const OutputEncoding& encoding, bool describe = true);

  // Writes ">" + `header_text` with every '\r' removed + "\n", and opens the record's sequence:
  // the residues pushed into the sink returned go in lines of `residues_per_line` (the last
  // holding the rest) until end_record(). A record without residues gets one empty line, or none
  // with `empty_line_when_empty` false (a record passed on as it stands).
  ResidueSink& begin_record(std::string_view header_text,
                            std::uint64_t residues_per_line = kResiduesPerLine,
                            bool empty_line_when_empty = true);
  void end_record();

  // Writes out what is buffered and ends the compressed stream; the file is complete but not yet
  // in place.
  WrittenFasta finish();
  // Hands the finished file to `outputs`, which puts it in place with the run's other outputs.
  void add_to(OutputGroup& outputs) { outputs.add(std::move(file_)); }

 private:
  ReplacingFile file_;
  std::optional<BgzfWriter> compressor_;
  OutputBuffer output_;
  std::vector<FaiRecord> index_;
  std::unordered_set<std::string> names_;
  bool indexable_ = true;
  // Of the open record.
  std::optional<SequenceLines> lines_;
  FaiRecord record_;
  bool empty_line_when_empty_ = true;
};

}  // namespace fasplice
