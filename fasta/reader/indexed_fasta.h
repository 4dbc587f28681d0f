#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/source/byte_source.h"
#include "fasta/format/residue_sink.h"
#include "fasta/reader/index_store.h"
#include "fasta/reader/ranges_read.h"
#include "fasta/reader/record_layout.h"
#include "fasta/reader/residue_stream.h"

namespace fasplice {

// A FASTA file opened for random access to its records' residues.
//
// The layout comes from the samtools-style index FILE.fai when one stands beside the file, is not
// older than it and fits it (see check_index). Where there is none, a file that can be read at any
// offset is first taken for one record of equal lines, as its first lines and its size put it
// (see guess_single_record): where check_index accepts that guess, the file is read by it, checked
// like a kept index, and FILE.fai is written as soon as every line of the record has been read and
// checked (a run reads them all before its output is committed). Otherwise the layout comes from
// one scan of the file, after which FILE.fai is written. It is written (to a temporary file renamed
// into place) where the layout can be described by one and the folder allows it, and an index shown
// not to fit is removed where none can take its place. Failing to write or remove the index never
// fails a run.
//
// An index is never trusted blindly: the lines of every range read are checked as they pass (see
// ResidueStream). Where a layout turns out wrong, the file is scanned afresh, once, and the reading
// resumes at the residue where it stopped: the residues handed out before were checked as they
// passed. Where the scan finds other records (names, lengths or header texts), whatever rests on
// the old ones is wrong: RecordsChangedError. A layout from this run's scan that turns out wrong
// means that the file is changing while it is read: LayoutMismatchError.
class IndexedFasta {
 public:
  // Throws Error when the file can't be opened or read, or is not FASTA.
  static IndexedFasta open(const std::string& path);
  // The same for bytes and an index kept elsewhere (in memory, for tests and fuzzing).
  static IndexedFasta open(std::unique_ptr<ByteSource> source, std::unique_ptr<IndexStore> store);

  const std::string& path() const { return source_->path(); }
  std::size_t record_count() const { return records_.size(); }
  const RecordLayout& record(std::size_t index) const { return records_[index]; }
  std::uint64_t residue_count(std::size_t index) const { return records_[index].fai.residue_count; }

  // Header texts of all records, in file order. Where the layout came from an index on disk, the
  // lines of every record but the first are checked first, so that no header hides inside a
  // record. The views stand until the records change (see RecordsChangedError).
  std::vector<std::string_view> header_views();
  // The same, copied.
  std::vector<std::string> header_texts();

  // Hands residues [begin, end) of a record, positions from 0, to `sink`; the range is cut to the
  // record, and an empty range hands nothing.
  void stream_residues(std::size_t index, std::uint64_t begin, std::uint64_t end,
                       ResidueSink& sink);
  std::string residues(std::size_t index, std::uint64_t begin, std::uint64_t end);

  // Checks that residues [begin, end) stand where the layout says, where it came from an index on
  // disk (a layout from this run's scan needs no check).
  void check_residues(std::size_t index, std::uint64_t begin, std::uint64_t end);
  // Makes sure that the length of record `index` is right, where the layout came from an index on
  // disk: checks the residues of it that have not been read yet.
  void confirm_length(std::size_t index);

  // Whether this file's index will stand beside `path` once the run has read the file: `path` is
  // this file (under any name) and its layout is a guess, whose index is written once confirmed.
  bool writes_index_beside(const std::string& path) const;

  bool layout_from_scan() const { return layout_from_scan_; }
  // Whether the layout is a guess not yet confirmed, whose index is written beside the file once
  // the record has been read whole.
  bool layout_guessed() const { return layout_guessed_; }

 private:
  IndexedFasta(std::unique_ptr<ByteSource> source, std::unique_ptr<IndexStore> store)
      : source_(std::move(source)), store_(std::move(store)) {}
  // Reads the layout from a scan of the whole file, and writes the index where one describes it;
  // where none can, a kept index that was shown wrong is removed.
  void rescan();
  // Takes the layout of guess_single_record() where check_index accepts it.
  bool open_by_guess();
  // Takes a guessed layout for the file's own, and writes its index.
  void keep_guessed_layout();
  // Hands residues [begin, end) to `sink` by the current layout, noting what has been read.
  void read_by_layout(std::size_t index, std::uint64_t begin, std::uint64_t end, ResidueSink& sink);
  // Takes the layout of a fresh scan in place of one shown wrong. Throws RecordsChangedError where
  // the scan finds other records; otherwise the records (and views of their header texts) stay.
  void relayout();

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<IndexStore> store_;
  std::vector<RecordLayout> records_;
  bool layout_from_scan_ = false;
  bool kept_index_is_stale_ = false;
  bool layout_guessed_ = false;
  // Of a layout not from this run's scan: the ranges read and checked, by record; and of a guessed
  // one, whether a residue among them lies outside visible ASCII (which no `.fai` describes).
  std::unordered_map<std::size_t, RangesRead> ranges_read_;
  bool invisible_residue_read_ = false;
  ResidueStream stream_;
};

}  // namespace fasplice
