#include "fasta/indexed_fasta.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "fasta/fasta_scan.h"
#include "fasta/index_check.h"
#include "fasta/replacing_file.h"
#include "fasta/residue_copy.h"

namespace fasplice {
namespace {

// No index of a real file comes near this; a larger one is not read but rebuilt.
constexpr std::uint64_t kMaxIndexBytes = 256 << 20;

bool older_than(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// The index beside the file, when it exists, is not older than the file and parses.
std::optional<std::vector<FaiRecord>> read_index_file(int fasta_fd, const std::string& index_path) {
  try {
    FileDescriptor index = open_for_reading(index_path);
    struct stat fasta_info, index_info;
    if (::fstat(fasta_fd, &fasta_info) != 0 || ::fstat(index.get(), &index_info) != 0 ||
        !S_ISREG(index_info.st_mode) || older_than(index_info, fasta_info) ||
        static_cast<std::uint64_t>(index_info.st_size) > kMaxIndexBytes) {
      return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(index_info.st_size), '\0');
    if (pread_full(index.get(), text.data(), text.size(), 0, index_path) != text.size()) {
      return std::nullopt;
    }
    return parse_fai(text);
  } catch (const Error&) {
    return std::nullopt;  // an unreadable index is rebuilt like a missing one
  }
}

// Writing an index never fails a run: in a read-only folder the layout serves from memory.
void write_index_file(const std::string& index_path, const std::string& content) {
  try {
    ReplacingFile file = ReplacingFile::create(index_path);
    file.write(content.data(), content.size());
    file.commit();
  } catch (const Error&) {
  }
}

std::string fai_text(const std::vector<RecordLayout>& records) {
  std::vector<FaiRecord> index;
  index.reserve(records.size());
  for (const RecordLayout& record : records) index.push_back(record.fai);
  return format_fai(index);
}

// The block index beside a BGZF file: the table comes from the file's own block headers every
// run, so a stale or foreign FILE.gzi is never used, only replaced.
void keep_block_index_right(const ByteSource& source, bool fai_beside) {
  std::string content = source.block_index();
  if (content.empty()) return;
  const std::string gzi_path = source.path() + ".gzi";
  struct stat info;
  bool exists = ::stat(gzi_path.c_str(), &info) == 0;
  if (!exists && !fai_beside) return;
  if (exists) {
    try {
      FileDescriptor gzi = open_for_reading(gzi_path);
      std::string old(content.size() + 1, '\0');
      if (pread_full(gzi.get(), old.data(), old.size(), 0, gzi_path) == content.size() &&
          old.compare(0, content.size(), content) == 0) {
        return;
      }
    } catch (const Error&) {
    }
  }
  write_index_file(gzi_path, content);
}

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
