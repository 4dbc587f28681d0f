/*
 * Streams FASTA records, each with its own sequence, into one file and gathers `.fai` entries on
 * the way. Header bytes go straight to the output buffer and residues through a SequenceLines that
 * lives from begin_record() to end_record(); both feed one byte count, from which the offsets
 * come. finish() must run before add_to(), or buffered bytes would be missing from the file.
 */
#include "fasta/writer/fasta_output.h"

#include <algorithm>

namespace fasplice {

FastaOutput::FastaOutput(const std::string& path, const OutputEncoding& encoding, bool describe)
    : file_(ReplacingFile::create(path)),
      compressor_(encoding.bgzf ? std::optional<BgzfWriter>(std::in_place, file_, encoding.level,
                                                            encoding.threads)
                                : std::nullopt),
      output_(file_, compressor_ ? &*compressor_ : nullptr),
      indexable_(describe) {}

ResidueSink& FastaOutput::begin_record(std::string_view header_text,
                                       std::uint64_t residues_per_line,
                                       bool empty_line_when_empty) {
  for_each_header_piece(header_text, [this](std::string_view piece) { output_.append(piece); });
  // Taken after the header, so the offset is that of the first residue, counted before
  // compression.
  record_ = FaiRecord{record_name_without_carriage_returns(header_text), 0, output_.bytes_given(),
                      residues_per_line, 0};
  empty_line_when_empty_ = empty_line_when_empty;
  return lines_.emplace(output_, indexable_, residues_per_line);
}

void FastaOutput::end_record() {
  SequenceLines& lines = *lines_;
  if (lines.residues() > 0 || empty_line_when_empty_) lines.finish();
  record_.residue_count = lines.residues();
  // 45 residues at width 60 give 45 per line and 46 bytes.
  record_.residues_per_line = std::min(lines.residues(), record_.residues_per_line);
  record_.bytes_per_line = record_.residues_per_line + 1;
  // One such record ends indexing for the whole file.
  if (lines.residues() == 0 || lines.invisible_residues() > 0 ||
      !names_.insert(record_.name).second) {
    indexable_ = false;
  }
  if (indexable_) index_.push_back(std::move(record_));
  lines_.reset();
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
