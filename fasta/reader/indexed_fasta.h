#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fasta/source/byte_source.h"
#include "fasta/reader/record_layout.h"

namespace fasplice {

// A FASTA file opened for random access to its records' residues.
//
// The layout comes from the samtools-style index FILE.fai when one stands beside the file, is not
// older than it and fits it (see check_index); otherwise from one scan of the file, after which
// FILE.fai is written (to a temporary file renamed into place) where the layout can be described
// by one and the folder allows it. Failing to write the index never fails the open.
class IndexedFasta {
 public:
  // Throws Error when the file can't be opened or read, or is not FASTA.
  static IndexedFasta open(const std::string& path);

  const std::string& path() const { return source_->path(); }
  std::size_t record_count() const { return records_.size(); }
  const RecordLayout& record(std::size_t index) const { return records_[index]; }
  std::uint64_t residue_count(std::size_t index) const { return records_[index].fai.residue_count; }
  // Header texts of all records, in file order. Where the layout came from an index on disk, the
  // lines of every record but the first are checked first, so that no header hides inside a
  // record, and the file is scanned again where they don't fit. The first record's lines are
  // checked as its residues are copied (see confirm_layout).
  std::vector<std::string> header_texts();

  // Copies residues [begin, end) of a record, positions from 0, into `destination`; the range is
  // cut to the record, and an empty range copies nothing. Returns the number copied. Throws
  // LayoutMismatchError when the file does not fit the layout: rescan() and start again.
  std::uint64_t copy_residues(std::size_t index, std::uint64_t begin, std::uint64_t end,
                              char* destination) const;
  std::string residues(std::size_t index, std::uint64_t begin, std::uint64_t end) const;

  // Checks residues [begin, end) against the layout without copying them, where the layout came
  // from an index on disk (a layout from this run's scan needs no check).
  void confirm_layout(std::size_t index, std::uint64_t begin, std::uint64_t end) const;

  bool layout_from_scan() const { return layout_from_scan_; }
  // Scans the file again, for a layout that a copy found wrong; writes the index as open() does.
  void rescan();

 private:
  explicit IndexedFasta(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

  std::unique_ptr<ByteSource> source_;
  std::vector<RecordLayout> records_;
  bool layout_from_scan_ = false;
};

}  // namespace fasplice
