/*
 * Binds index keeping to one source and chooses the store behind it. Where the source has a path
 * for an index, the calls go to the functions of index_files.h; elsewhere a store that does
 * nothing takes them, so callers need no special case. Writes to disk first check that the path
 * still names the file that was read.
 */
#include "fasta/reader/index_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/io/posix_io.h"

namespace fasplice {
namespace {

class IndexFilesBeside : public IndexStore {
 public:
  explicit IndexFilesBeside(const ByteSource& source)
      : source_(source), fai_path_(source.path() + ".fai") {}

  std::optional<StoredIndex> read() override {
    return read_index_file(source_.file_descriptor(), fai_path_);
  }
  void write(const std::string& fai_text) override {
    if (path_names_source()) write_index_file(fai_path_, fai_text);
  }
  void remove() override {
    struct stat info;
    // lstat does not follow links, so a symbolic link at the index path is left in place, as is a
    // FIFO.
    if (::lstat(fai_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::unlink(fai_path_.c_str());
    }
  }
  void keep_block_index_right(bool fai_kept) override {
    // The qualified name reaches the free function; unqualified, it would find this member
    // instead.
    if (path_names_source()) fasplice::keep_block_index_right(source_, fai_kept);
  }

 private:
  // An index is written beside the path only while the path names the file that was read: a run
  // that wrote its output over its input has replaced it by then.
  bool path_names_source() const {
    struct stat at_path, read;
    return ::stat(source_.path().c_str(), &at_path) == 0 &&
           ::fstat(source_.file_descriptor(), &read) == 0 && same_file(at_path, read);
  }

  // Held by reference and used on later calls, so the source must outlive the store.
  const ByteSource& source_;
  const std::string fai_path_;
};

class NoIndexStore : public IndexStore {
 public:
  std::optional<StoredIndex> read() override { return std::nullopt; }
  void write(const std::string&) override {}
  void remove() override {}
  void keep_block_index_right(bool) override {}
};

}  // namespace

std::unique_ptr<IndexStore> no_index_store() { return std::make_unique<NoIndexStore>(); }

std::unique_ptr<IndexStore> index_files_beside(const ByteSource& source) {
  if (!source.has_index_path()) return no_index_store();
  return std::make_unique<IndexFilesBeside>(source);
}

std::optional<StoredIndex> MemoryIndexStore::read() {
  if (!text_) return std::nullopt;
  std::optional<std::vector<FaiRecord>> records = parse_fai(*text_);
  if (!records) return std::nullopt;
  return StoredIndex{std::move(*records), older_than_file_};
}

}  // namespace fasplice
