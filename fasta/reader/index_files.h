#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/source/byte_source.h"
#include "fasta/format/fai_index.h"
#include "fasta/reader/record_layout.h"

namespace fasplice {

struct StoredIndex {
  std::vector<FaiRecord> records;
  bool older_than_file = false;  // so it describes an earlier version of the file, if any
};

// The index beside a FASTA file, when it is a regular file that can be read and parses.
std::optional<StoredIndex> read_index_file(int fasta_fd, const std::string& index_path);

// Writes an index file to a temporary name renamed into place. Never fails: in a read-only
// folder the layout serves the run from memory.
void write_index_file(const std::string& index_path, const std::string& content);

// The `.fai` text of these layouts.
std::string fai_text(const std::vector<RecordLayout>& records);

// The block index beside a BGZF file (FILE.gzi): written where it is missing beside an index, and
// replaced where it differs from the table that the file's own block headers give every run, so
// a stale or foreign one is never used.
void keep_block_index_right(const ByteSource& source, bool fai_beside);

}  // namespace fasplice
