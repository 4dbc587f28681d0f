#include "fasta/reader/index_files.h"

#include <sys/stat.h>

#include "fasta/io/error.h"
#include "fasta/io/posix_io.h"
#include "fasta/io/replacing_file.h"

namespace fasplice {
namespace {

// No index of a real file comes near this; a larger one is not read but rebuilt.
constexpr std::uint64_t kMaxIndexBytes = 256 << 20;

bool older_than(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

}  // namespace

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

}  // namespace fasplice
