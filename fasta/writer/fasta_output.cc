#include "fasta/writer/fasta_output.h"

#include <algorithm>

#include "fasta/writer/sequence_lines.h"

namespace fasplice {

FastaOutput::FastaOutput(const std::string& path, const OutputEncoding& encoding, bool describe)
    : file_(ReplacingFile::create(path)),
      compressor_(encoding.bgzf ? std::optional<BgzfWriter>(std::in_place, file_, encoding.level,
                                                            encoding.threads)
                                : std::nullopt),
      output_(file_, compressor_ ? &*compressor_ : nullptr),
      indexable_(describe) {}

void FastaOutput::write_record(std::string_view header_text, const SequenceStreamer& stream,
                               std::uint64_t residues_per_line, bool empty_line_when_empty) {
  for_each_header_piece(header_text, [this](std::string_view piece) { output_.append(piece); });
  const std::uint64_t offset = output_.bytes_given();
  SequenceLines lines(output_, indexable_, residues_per_line);
  stream(lines);
  if (lines.residues() > 0 || empty_line_when_empty) lines.finish();

  FaiRecord record{record_name_without_carriage_returns(header_text), lines.residues(), offset,
                   std::min(lines.residues(), residues_per_line), 0};
  record.bytes_per_line = record.residues_per_line + 1;
  if (lines.residues() == 0 || lines.invisible_residues() > 0 ||
      !names_.insert(record.name).second) {
    indexable_ = false;
  }
  if (indexable_) index_.push_back(std::move(record));
}

WrittenFasta FastaOutput::finish() {
  output_.flush();
  WrittenFasta written;
  if (compressor_) {
    compressor_->finish();
    written.block_index = compressor_->block_index();
  }
  if (indexable_) written.index = std::move(index_);
  return written;
}

}  // namespace fasplice
