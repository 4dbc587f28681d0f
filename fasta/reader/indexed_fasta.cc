#include "fasta/reader/indexed_fasta.h"

#include <algorithm>

#include "fasta/reader/fasta_scan.h"
#include "fasta/reader/index_check.h"
#include "fasta/reader/index_files.h"

namespace fasplice {
namespace {

// Hands nothing on: the checks of the stream are all that is wanted.
class CheckOnly : public ResidueSink {
 public:
  void take(const ResidueBlock&) override {}
};

// Collects the residues of the blocks.
class StringSink : public ResidueSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void take(const ResidueBlock& block) override {
    const char* bytes = block.bytes;
    std::uint64_t left = block.residues;
    std::uint64_t line = std::min(left, block.first_line_residues);
    while (left > 0) {
      text_.append(bytes, line);
      bytes += line + block.line_end_bytes;
      left -= line;
      line = std::min(left, block.residues_per_line);
    }
  }

 private:
  std::string& text_;
};

}  // namespace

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
  for (std::size_t i = 1; i < records_.size(); ++i) check_residues(i, 0, residue_count(i));
  std::vector<std::string> texts;
  texts.reserve(records_.size());
  for (const RecordLayout& record : records_) texts.push_back(record.header_text);
  return texts;
}

void IndexedFasta::stream_residues(std::size_t index, std::uint64_t begin, std::uint64_t end,
                                   ResidueSink& sink) {
  const RecordLayout& layout = records_.at(index);
  stream_.read(*source_, layout, begin, std::min(end, layout.fai.residue_count), sink);
}

std::string IndexedFasta::residues(std::size_t index, std::uint64_t begin, std::uint64_t end) {
  std::string text;
  StringSink sink(text);
  stream_residues(index, begin, end, sink);
  return text;
}

void IndexedFasta::check_residues(std::size_t index, std::uint64_t begin, std::uint64_t end) {
  CheckOnly sink;
  if (!layout_from_scan_) stream_residues(index, begin, end, sink);
}

void read_consistently(std::initializer_list<IndexedFasta*> files,
                       const std::function<void()>& work) {
  try {
    work();
    return;
  } catch (const LayoutMismatchError&) {
    for (IndexedFasta* file : files) file->rescan();
  }
  work();
}

}  // namespace fasplice
