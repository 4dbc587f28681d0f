#include "fasta/writer/output_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_set>

#include "base/io/error.h"
#include "base/io/posix_io.h"
#include "base/io/removed_file.h"
#include "base/io/replacing_file.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

std::optional<std::vector<FaiRecord>> index_of_written_fasta(
    std::span<const std::string_view> header_texts, const WrittenSequence& sequence) {
  if (sequence.residues == 0 || sequence.invisible_residues != 0) return std::nullopt;
  const std::uint64_t lines = (sequence.residues + kResiduesPerLine - 1) / kResiduesPerLine;
  const std::uint64_t sequence_bytes = sequence.residues + lines;
  // A sequence of one short line has lines of its own length, as a scan of the file finds.
  const std::uint64_t residues_per_line =
      std::min<std::uint64_t>(sequence.residues, kResiduesPerLine);
  std::vector<FaiRecord> index;
  std::unordered_set<std::string> names;
  std::uint64_t offset = 0;
  for (std::string_view header : header_texts) {
    offset += header_line_bytes(header);
    FaiRecord record{record_name_without_carriage_returns(header), sequence.residues, offset,
                     residues_per_line, residues_per_line + 1};
    if (!names.insert(record.name).second) return std::nullopt;
    index.push_back(std::move(record));
    offset += sequence_bytes;
  }
  return index;
}

std::optional<std::vector<FaiRecord>> index_of_written_fasta(
    const std::vector<std::string>& header_texts, const WrittenSequence& sequence) {
  const std::vector<std::string_view> views(header_texts.begin(), header_texts.end());
  return index_of_written_fasta(std::span<const std::string_view>(views), sequence);
}

namespace {

// The file that receives the content written to `output_path`, a symbolic link: its final target,
// or the path itself where the link leads to no name (as /dev/stdout to a pipe).
std::string receiving_file(const std::string& output_path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::weakly_canonical(output_path, error);
  if (error == std::errc::no_such_file_or_directory) return output_path;
  if (error) throw_system_error("cannot follow " + in_quotes(output_path), error.value());
  return target.string();
}

std::optional<struct stat> status_of(const std::string& path) {
  return status_if_present(path, false, "cannot look at " + in_quotes(path));
}

// Whether the user may write `path`; throws Error where that cannot be told.
bool may_write(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY || errno == ENOENT ||
      errno == ENOTDIR) {
    return false;
  }
  throw_system_error("cannot look at " + in_quotes(path), errno);
}

// Where `path` holds an index file (see holds_output_file), it is replaced by `content`, or
// removed where there is none or where the user may not write it: an index must at least not stay
// wrong. None is made where none stood. Any other error fails the run, as for the output itself,
// so that both stay as they were; so does an error that leaves it open whether an index stands
// there. With IndexBeside::kAlways the index is written where nothing stands too, and over one
// that the user may not write (the folder decides: the file is replaced, not written).
void replace_or_remove(OutputGroup& outputs, const std::string& path,
                       const std::optional<std::string>& content, IndexBeside beside) {
  const bool write = beside == IndexBeside::kAlways ? holds_output_file(path) || !status_of(path)
                                                    : holds_output_file(path) && may_write(path);
  if (content && write) {
    ReplacingFile file = ReplacingFile::create(path);
    file.write(content->data(), content->size());
    outputs.add(std::move(file));
    return;
  }
  // Also where nothing stands: the commit then names hidden files of earlier runs beside it.
  outputs.remove_when_committed(path);
}

void refresh_one(OutputGroup& outputs, const std::string& fasta_path,
                 const std::optional<std::vector<FaiRecord>>& index, const std::string& block_index,
                 IndexBeside beside) {
  std::optional<std::string> fai_text;
  if (index) fai_text = format_fai(*index);
  // A block index belongs to a BGZF file only, and serves only beside a `.fai`.
  std::optional<std::string> gzi_content;
  if (fai_text && !block_index.empty()) gzi_content = block_index;
  replace_or_remove(outputs, fasta_path + ".fai", fai_text, beside);
  replace_or_remove(outputs, fasta_path + ".gzi", gzi_content, beside);
}

bool is_symbolic_link(const std::string& path) {
  const std::optional<struct stat> info = status_of(path);
  return info && S_ISLNK(info->st_mode);
}

}  // namespace

bool index_stands_beside(const std::string& output_path) {
  return status_of(output_path + ".fai") ||
         (is_symbolic_link(output_path) && status_of(receiving_file(output_path) + ".fai"));
}

void refresh_index_beside(OutputGroup& outputs, const std::string& output_path,
                          const std::vector<std::string>& header_texts,
                          const WrittenSequence& sequence) {
  const std::vector<std::string_view> views(header_texts.begin(), header_texts.end());
  refresh_index_beside(outputs, output_path, std::span<const std::string_view>(views), sequence);
}

void refresh_index_beside(OutputGroup& outputs, const std::string& output_path,
                          std::span<const std::string_view> header_texts,
                          const WrittenSequence& sequence) {
  refresh_index_beside(outputs, output_path, index_of_written_fasta(header_texts, sequence),
                       sequence.block_index);
}

void refresh_index_beside(OutputGroup& outputs, const std::string& output_path,
                          const std::optional<std::vector<FaiRecord>>& index,
                          const std::string& block_index, IndexBeside beside) {
  refresh_one(outputs, output_path, index, block_index, beside);
  if (is_symbolic_link(output_path)) {
    refresh_one(outputs, receiving_file(output_path), index, block_index,
                IndexBeside::kWhereOneStands);
  }
}

}  // namespace fasplice
