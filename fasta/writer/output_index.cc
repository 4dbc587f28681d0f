#include "fasta/writer/output_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "fasta/io/error.h"
#include "fasta/io/replacing_file.h"
#include "fasta/writer/split_every_60.h"
#include "fasta/reader/visible_ascii.h"

namespace fasplice {

std::optional<std::vector<FaiRecord>> index_of_written_fasta(
    const std::vector<std::string>& header_texts, std::string_view sequence) {
  if (sequence.empty() || count_invisible(sequence.data(), sequence.size()) != 0) {
    return std::nullopt;
  }
  const std::uint64_t lines = (sequence.size() + kResiduesPerLine - 1) / kResiduesPerLine;
  const std::uint64_t sequence_bytes = sequence.size() + lines;
  // A sequence of one short line has lines of its own length, as a scan of the file finds.
  const std::uint64_t residues_per_line =
      std::min<std::uint64_t>(sequence.size(), kResiduesPerLine);
  std::vector<FaiRecord> index;
  std::unordered_set<std::string> names;
  std::uint64_t offset = 0;
  for (std::string header : header_texts) {
    header.erase(std::remove(header.begin(), header.end(), '\r'), header.end());
    offset += 1 + header.size() + 1;
    FaiRecord record{std::string(record_name(header)), sequence.size(), offset, residues_per_line,
                     residues_per_line + 1};
    if (!names.insert(record.name).second) return std::nullopt;
    index.push_back(std::move(record));
    offset += sequence_bytes;
  }
  return index;
}

namespace {

void remove_stale(const std::string& path, const struct stat& info) {
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) ::unlink(path.c_str());
}

}  // namespace

void refresh_index_beside(const std::string& output_path,
                          const std::vector<std::string>& header_texts, std::string_view sequence) {
  struct stat info;
  // The output is plain FASTA: a block index of a compressed file that stood there is stale.
  const std::string block_index_path = output_path + ".gzi";
  if (::lstat(block_index_path.c_str(), &info) == 0) remove_stale(block_index_path, info);

  const std::string index_path = output_path + ".fai";
  if (::lstat(index_path.c_str(), &info) != 0) return;
  std::optional<std::vector<FaiRecord>> index = index_of_written_fasta(header_texts, sequence);
  if (index) {
    try {
      std::string text = format_fai(*index);
      ReplacingFile file = ReplacingFile::create(index_path);
      file.write(text.data(), text.size());
      file.commit();
      return;
    } catch (const Error&) {
      // Fall through: an index that can't be replaced must at least not stay wrong.
    }
  }
  remove_stale(index_path, info);
}

}  // namespace fasplice
