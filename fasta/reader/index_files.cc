#include "fasta/reader/index_files.h"

#include <sys/stat.h>

#include "base/io/error.h"
#include "base/io/posix_io.h"
#include "base/io/replacing_file.h"

namespace fasplice {
namespace {

// No index of a real file comes near this; a larger one is not read but rebuilt.
constexpr std::uint64_t kMaxIndexBytes = 256 << 20;

bool older_than(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

}  // namespace

std::optional<StoredIndex> read_index_file(int fasta_fd, const std::string& index_path) {
  try {
    // A FIFO or a device where the index should be is never opened: it could block or consume.
    FileDescriptor index = open_regular_file_for_reading(index_path);
    struct stat fasta_info, index_info;
    if (::fstat(fasta_fd, &fasta_info) != 0 || ::fstat(index.get(), &index_info) != 0 ||
        static_cast<std::uint64_t>(index_info.st_size) > kMaxIndexBytes) {
      return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(index_info.st_size), '\0');
    if (pread_full(index.get(), text.data(), text.size(), 0, index_path) != text.size()) {
      return std::nullopt;
    }
    std::optional<std::vector<FaiRecord>> records = parse_fai(text);
    if (!records) return std::nullopt;
    return StoredIndex{std::move(*records), older_than(index_info, fasta_info)};
  } catch (const Error&) {
    return std::nullopt;  // an unreadable index is rebuilt like a missing one
  }
}

void write_index_file(const std::string& index_path, const std::string& content) {
  // A FIFO or a device where the index goes is not an index: writing into it could block.
  struct stat info;
  if (::stat(index_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return;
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

void keep_block_index_right(const ByteSource& source, bool fai_beside) {
  std::string content = source.block_index();
  if (content.empty() || !source.has_index_path()) return;
  const std::string gzi_path = source.path() + ".gzi";
  struct stat info;
  const bool exists = ::stat(gzi_path.c_str(), &info) == 0;
  // Something else than a file there (a FIFO, a device) is not an index to read or replace.
  if (exists && !S_ISREG(info.st_mode)) return;
  if (!exists && !fai_beside) return;
  if (exists) {
    try {
      FileDescriptor gzi = open_regular_file_for_reading(gzi_path);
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

}  // namespace fasplice
