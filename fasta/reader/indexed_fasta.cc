#include "fasta/reader/indexed_fasta.h"

#include <algorithm>

#include "fasta/reader/fasta_scan.h"
#include "fasta/reader/index_check.h"
#include "fasta/reader/index_files.h"
#include "fasta/reader/residue_copy.h"

namespace fasplice {

IndexedFasta IndexedFasta::open(const std::string& path) {
  IndexedFasta fasta(open_byte_source(path));
  if (fasta.source_->has_random_access()) {
    if (auto index = read_index_file(fasta.source_->file_descriptor(), path + ".fai")) {
      if (auto records = check_index(*fasta.source_, *index)) {
        fasta.records_ = std::move(*records);
        keep_block_index_right(*fasta.source_, true);
        return fasta;
      }
    }
  }
  fasta.rescan();
  return fasta;
}

void IndexedFasta::rescan() {
  FastaScan scan = scan_fasta(*source_);
  records_ = std::move(scan.records);
  layout_from_scan_ = true;
  bool write_fai = scan.describable_by_fai && source_->has_random_access();
  if (write_fai) write_index_file(path() + ".fai", fai_text(records_));
  keep_block_index_right(*source_, write_fai);
}

std::vector<std::string> IndexedFasta::header_texts() {
  try {
    for (std::size_t i = 1; i < records_.size(); ++i) confirm_layout(i, 0, residue_count(i));
  } catch (const LayoutMismatchError&) {
    rescan();
  }
  std::vector<std::string> texts;
  texts.reserve(records_.size());
  for (const RecordLayout& record : records_) texts.push_back(record.header_text);
  return texts;
}

std::uint64_t IndexedFasta::copy_residues(std::size_t index, std::uint64_t begin, std::uint64_t end,
                                          char* destination) const {
  const RecordLayout& layout = records_.at(index);
  end = std::min(end, layout.fai.residue_count);
  if (begin >= end) return 0;
  fasplice::copy_residues(*source_, layout, begin, end, destination);
  return end - begin;
}

std::string IndexedFasta::residues(std::size_t index, std::uint64_t begin,
                                   std::uint64_t end) const {
  const std::uint64_t count = residue_count(index);
  std::string text(begin < std::min(end, count) ? std::min(end, count) - begin : 0, '\0');
  copy_residues(index, begin, end, text.data());
  return text;
}

void IndexedFasta::confirm_layout(std::size_t index, std::uint64_t begin, std::uint64_t end) const {
  if (!layout_from_scan_) copy_residues(index, begin, end, nullptr);
}

}  // namespace fasplice
