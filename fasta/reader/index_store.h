#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/source/byte_source.h"
#include "fasta/reader/index_files.h"

namespace fasplice {

// Where the index of a FASTA file is kept between runs: files beside it for the program, memory
// for tests and fuzzing. No call fails: an index that can't be kept leaves the file to be scanned
// next time.
class IndexStore {
 public:
  virtual ~IndexStore() = default;
  // The kept index, where one parses (an index that can't be read is left as it is).
  virtual std::optional<StoredIndex> read() = 0;
  virtual void write(const std::string& fai_text) = 0;
  // Removes the kept index, which has been shown not to describe the file.
  virtual void remove() = 0;
  // Brings a compressed file's block index in line with the file; `fai_kept` tells whether an
  // index of the residues is kept beside it.
  virtual void keep_block_index_right(bool fai_kept) = 0;
};

// FILE.fai and FILE.gzi beside `source`'s path; a store that keeps nothing where the source has no
// random access or no path of its own (a piped input).
std::unique_ptr<IndexStore> index_files_beside(const ByteSource& source);

// A store that keeps nothing.
std::unique_ptr<IndexStore> no_index_store();

// An index held in memory: starts with `fai_text` where given.
class MemoryIndexStore : public IndexStore {
 public:
  explicit MemoryIndexStore(std::optional<std::string> fai_text, bool older_than_file = false)
      : text_(std::move(fai_text)), older_than_file_(older_than_file) {}

  std::optional<StoredIndex> read() override;
  void write(const std::string& fai_text) override {
    text_ = fai_text;
    older_than_file_ = false;
  }
  void remove() override { text_.reset(); }
  void keep_block_index_right(bool) override {}

  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
  bool older_than_file_;
};

}  // namespace fasplice
