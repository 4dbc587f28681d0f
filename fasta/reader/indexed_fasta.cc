#include "fasta/reader/indexed_fasta.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/io/posix_io.h"
#include "fasta/format/byte_counts.h"
#include "fasta/reader/fasta_scan.h"
#include "fasta/reader/index_check.h"
#include "fasta/reader/index_files.h"
#include "fasta/reader/layout_guess.h"

namespace fasplice {
namespace {

// Hands nothing on: the checks of the stream are all that is wanted.
class CheckOnly : public ResidueSink {
 public:
  void take(const ResidueBlock&) override {}
};

// Collects the residues of the blocks.
class StringSink : public ResidueSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void take(const ResidueBlock& block) override {
    for_each_residue_run(
        block, [this](const char* bytes, std::uint64_t count) { text_.append(bytes, count); });
  }

 private:
  std::string& text_;
};

// Passes the blocks on, counting their residues.
class ResidueCount : public ResidueSink {
 public:
  explicit ResidueCount(ResidueSink& sink) : sink_(sink) {}
  void take(const ResidueBlock& block) override {
    sink_.take(block);
    residues_ += block.residues;
  }
  std::uint64_t residues() const { return residues_; }

 private:
  ResidueSink& sink_;
  std::uint64_t residues_ = 0;
};

// The same records, as far as anything planned on them can tell.
bool same_records(const std::vector<RecordLayout>& a, const std::vector<RecordLayout>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.fai.name == y.fai.name && x.fai.residue_count == y.fai.residue_count &&
           x.header_text == y.header_text;
  });
}

// Passes the blocks on, noting whether a residue among them lies outside visible ASCII.
class InvisibleResidueWatch : public ResidueSink {
 public:
  InvisibleResidueWatch(ResidueSink& sink, bool& seen) : sink_(sink), seen_(seen) {}
  void take(const ResidueBlock& block) override {
    if (!seen_) {
      // Line ends are invisible bytes too: they stand between the lines of the block.
      const std::uint64_t line_ends =
          block.residues > block.first_line_residues && block.residues_per_line > 0
              ? 1 + (block.residues - block.first_line_residues - 1) / block.residues_per_line
              : 0;
      const std::uint64_t line_end_bytes = line_ends * block.line_end_bytes;
      seen_ = count_invisible(block.bytes, block.residues + line_end_bytes) != line_end_bytes;
    }
    sink_.take(block);
  }

 private:
  ResidueSink& sink_;
  bool& seen_;
};

}  // namespace

IndexedFasta IndexedFasta::open(const std::string& path) {
  std::unique_ptr<ByteSource> source = open_byte_source(path);
  std::unique_ptr<IndexStore> store = index_files_beside(*source);
  return open(std::move(source), std::move(store));
}

IndexedFasta IndexedFasta::open(std::unique_ptr<ByteSource> source,
                                std::unique_ptr<IndexStore> store) {
  // An index serves only a file that can be read at any offset.
  if (!source->has_random_access()) store = no_index_store();
  IndexedFasta fasta(std::move(source), std::move(store));
  if (std::optional<StoredIndex> index = fasta.store_->read()) {
    std::optional<std::vector<RecordLayout>> records;
    if (!index->older_than_file) records = check_index(*fasta.source_, index->records);
    if (records) {
      fasta.records_ = std::move(*records);
      fasta.store_->keep_block_index_right(true);
      return fasta;
    }
    fasta.kept_index_is_stale_ = true;
  } else if (fasta.source_->has_random_access() && fasta.open_by_guess()) {
    return fasta;
  }
  fasta.rescan();
  return fasta;
}

bool IndexedFasta::open_by_guess() {
  for (const FaiRecord& guess : guess_single_record(*source_)) {
    std::optional<std::vector<RecordLayout>> records = check_index(*source_, {guess});
    if (records && line_ends_fit_at_samples(*source_, guess)) {
      records_ = std::move(*records);
      layout_guessed_ = true;
      return true;
    }
  }
  return false;
}

void IndexedFasta::keep_guessed_layout() {
  layout_guessed_ = false;
  ranges_read_.clear();
  stream_.forget_window();
  // The guess is now known to be the layout, as if this run had scanned the file.
  layout_from_scan_ = true;
  const bool describable = !invisible_residue_read_;
  if (describable) store_->write(fai_text(records_));
  store_->keep_block_index_right(describable);
}

void IndexedFasta::rescan() {
  if (!layout_from_scan_ && !layout_guessed_) {
    kept_index_is_stale_ = kept_index_is_stale_ || !records_.empty();
  }
  layout_guessed_ = false;
  ranges_read_.clear();
  FastaScan scan = scan_fasta(*source_);
  records_ = std::move(scan.records);
  layout_from_scan_ = true;
  if (scan.describable_by_fai) {
    store_->write(fai_text(records_));
  } else if (kept_index_is_stale_) {
    store_->remove();
  }
  kept_index_is_stale_ = false;
  store_->keep_block_index_right(scan.describable_by_fai);
}

std::vector<std::string_view> IndexedFasta::header_views() {
  for (std::size_t i = 1; i < records_.size(); ++i) check_residues(i, 0, residue_count(i));
  std::vector<std::string_view> views;
  views.reserve(records_.size());
  for (const RecordLayout& record : records_) views.push_back(record.header_text);
  return views;
}

std::vector<std::string> IndexedFasta::header_texts() {
  const std::vector<std::string_view> views = header_views();
  return {views.begin(), views.end()};
}

void IndexedFasta::stream_residues(std::size_t index, std::uint64_t begin, std::uint64_t end,
                                   ResidueSink& sink) {
  end = std::min(end, records_.at(index).fai.residue_count);
  if (begin >= end) return;
  ResidueCount counted(sink);
  try {
    read_by_layout(index, begin, end, counted);
  } catch (const LayoutMismatchError&) {
    if (layout_from_scan_) throw;
    relayout();
    read_by_layout(index, begin + counted.residues(), end, counted);
  }
}

void IndexedFasta::read_by_layout(std::size_t index, std::uint64_t begin, std::uint64_t end,
                                  ResidueSink& sink) {
  const RecordLayout& layout = records_[index];
  if (layout_from_scan_) return stream_.read(*source_, layout, begin, end, sink);
  if (!layout_guessed_) {
    stream_.read(*source_, layout, begin, end, sink);
    ranges_read_[index].add(begin, end);
    return;
  }
  InvisibleResidueWatch watch(sink, invisible_residue_read_);
  stream_.read(*source_, layout, begin, end, watch);
  RangesRead& read = ranges_read_[index];
  read.add(begin, end);
  if (read.cover(layout.fai.residue_count)) keep_guessed_layout();
}

void IndexedFasta::relayout() {
  if (!layout_guessed_) kept_index_is_stale_ = true;
  std::vector<RecordLayout> before = std::move(records_);
  rescan();
  if (!same_records(before, records_)) throw RecordsChangedError(path());
  // The records stay where they stand, so that views of their header texts stay good.
  for (std::size_t i = 0; i < before.size(); ++i) {
    std::swap(before[i].fai, records_[i].fai);
    before[i].header_line = records_[i].header_line;
    before[i].end_offset = records_[i].end_offset;
    before[i].regular = records_[i].regular;
  }
  records_ = std::move(before);
}

std::string IndexedFasta::residues(std::size_t index, std::uint64_t begin, std::uint64_t end) {
  std::string text;
  StringSink sink(text);
  stream_residues(index, begin, end, sink);
  return text;
}

void IndexedFasta::check_residues(std::size_t index, std::uint64_t begin, std::uint64_t end) {
  CheckOnly sink;
  if (!layout_from_scan_) stream_residues(index, begin, end, sink);
}

void IndexedFasta::confirm_length(std::size_t index) {
  if (layout_from_scan_) return;
  const auto read = ranges_read_.find(index);
  const std::uint64_t length = residue_count(index);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps =
      read != ranges_read_.end()
          ? read->second.gaps(length)
          : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, length}};
  // Gaps close together are checked as one range: residues read twice cost less than a read of
  // its own for each of a million one-residue gaps.
  constexpr std::uint64_t kCloseGap = 64 * 1024;
  std::size_t joined = 0;
  for (const auto& gap : gaps) {
    if (joined > 0 && gap.first - gaps[joined - 1].second < kCloseGap) {
      gaps[joined - 1].second = gap.second;
    } else {
      gaps[joined++] = gap;
    }
  }
  gaps.resize(joined);
  // A range that turns out wrong brings a scan, after which nothing is left to confirm.
  for (const auto& [begin, end] : gaps) check_residues(index, begin, end);
}

bool IndexedFasta::writes_index_beside(const std::string& path) const {
  struct stat mine, theirs;
  return layout_guessed_ && ::stat(this->path().c_str(), &mine) == 0 &&
         ::stat(path.c_str(), &theirs) == 0 && same_file(mine, theirs);
}

}  // namespace fasplice
