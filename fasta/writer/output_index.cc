#include "fasta/writer/output_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "fasta/io/error.h"
#include "fasta/io/replacing_file.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

std::optional<std::vector<FaiRecord>> index_of_written_fasta(
    const std::vector<std::string>& header_texts, const WrittenSequence& sequence) {
  if (sequence.residues == 0 || sequence.invisible_residues != 0) return std::nullopt;
  const std::uint64_t lines = (sequence.residues + kResiduesPerLine - 1) / kResiduesPerLine;
  const std::uint64_t sequence_bytes = sequence.residues + lines;
  // A sequence of one short line has lines of its own length, as a scan of the file finds.
  const std::uint64_t residues_per_line =
      std::min<std::uint64_t>(sequence.residues, kResiduesPerLine);
  std::vector<FaiRecord> index;
  std::unordered_set<std::string> names;
  std::uint64_t offset = 0;
  for (std::string header : header_texts) {
    header.erase(std::remove(header.begin(), header.end(), '\r'), header.end());
    offset += 1 + header.size() + 1;
    FaiRecord record{std::string(record_name(header)), sequence.residues, offset, residues_per_line,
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

// The file that receives the content written to `output_path`: the final target of a symbolic
// link, or the path itself.
std::string receiving_file(const std::string& output_path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::weakly_canonical(output_path, error);
  return error ? output_path : target.string();
}

void refresh_one(const std::string& fasta_path, const std::vector<std::string>& header_texts,
                 const WrittenSequence& sequence) {
  struct stat info;
  // The output is plain FASTA: a block index of a compressed file that stood there is stale.
  const std::string block_index_path = fasta_path + ".gzi";
  if (::lstat(block_index_path.c_str(), &info) == 0) remove_stale(block_index_path, info);

  const std::string index_path = fasta_path + ".fai";
  if (::lstat(index_path.c_str(), &info) != 0 ||
      !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
    return;
  }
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

bool is_symbolic_link(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool index_stands_beside(const std::string& output_path) {
  struct stat info;
  return ::lstat((output_path + ".fai").c_str(), &info) == 0 ||
         (is_symbolic_link(output_path) &&
          ::lstat((receiving_file(output_path) + ".fai").c_str(), &info) == 0);
}

void refresh_index_beside(const std::string& output_path,
                          const std::vector<std::string>& header_texts,
                          const WrittenSequence& sequence) {
  refresh_one(output_path, header_texts, sequence);
  if (is_symbolic_link(output_path))
    refresh_one(receiving_file(output_path), header_texts, sequence);
}

}  // namespace fasplice
