#include "fasta/reader/residue_stream.h"

#include <algorithm>
#include <cstring>

#include "fasta/format/byte_counts.h"

namespace fasplice {
namespace {

class RegularRecordReader {
 public:
  RegularRecordReader(ByteSource& source, const RecordLayout& record, ResidueStream& stream)
      : source_(source),
        record_(record.fai),
        line_end_bytes_(record_.bytes_per_line - record_.residues_per_line),
        last_line_((record_.residue_count - 1) / record_.residues_per_line),
        stream_(stream) {}

  void read(std::uint64_t begin, std::uint64_t end, ResidueSink& sink) {
    for (std::uint64_t position = begin; position < end;) {
      const std::uint64_t stop = piece_end(position, end);
      read_piece(position, stop, sink);
      position = stop;
    }
  }

 private:
  // Where the piece that starts at `position` ends: at a line boundary where whole lines fit in
  // the buffer, else (lines longer than the buffer) within the line.
  std::uint64_t piece_end(std::uint64_t position, std::uint64_t end) const {
    const std::uint64_t residues_per_line = record_.residues_per_line;
    const std::uint64_t line = position / residues_per_line;
    const std::uint64_t lines_that_fit = ResidueStream::kReadBufferBytes / record_.bytes_per_line;
    if (lines_that_fit > 0) return std::min(end, (line + lines_that_fit) * residues_per_line);
    return std::min(
        {end, position + ResidueStream::kReadBufferBytes - 2, (line + 1) * residues_per_line});
  }

  void read_piece(std::uint64_t begin, std::uint64_t end, ResidueSink& sink) {
    const std::uint64_t residues_per_line = record_.residues_per_line;
    const std::uint64_t first_line = begin / residues_per_line;
    const std::uint64_t column = begin % residues_per_line;
    const std::uint64_t last_line = (end - 1) / residues_per_line;
    const bool ends_at_line_end =
        (end - 1) % residues_per_line == residues_per_line - 1 && last_line != last_line_;
    const std::uint64_t from = byte_of(begin);
    const std::uint64_t to = byte_of(end - 1) + 1 + (ends_at_line_end ? line_end_bytes_ : 0);
    const std::size_t size = to - from;
    buffer_ = stream_.bytes_at(source_, from, size);

    const std::uint64_t line_ends = last_line - first_line + (ends_at_line_end ? 1 : 0);
    check_line_ends(size, residues_per_line - column, line_ends, column == 0);
    sink.take(ResidueBlock{buffer_, end - begin, residues_per_line - column, residues_per_line,
                           line_end_bytes_});
  }

  // Each line end stands in its place, no other line feed or carriage return stands among the
  // residues, and no line starts with '>' (a header the layout does not know of).
  void check_line_ends(std::size_t size, std::uint64_t first_line_end, std::uint64_t line_ends,
                       bool starts_a_line) const {
    const char* bytes = buffer_;
    const std::uint64_t stride = record_.bytes_per_line;
    // Without a branch a line: one pass over the line ends, then one over every byte.
    bool wrong = starts_a_line && bytes[0] == '>';
    std::uint64_t at = first_line_end;
    for (std::uint64_t i = 0; i < line_ends; ++i, at += stride) {
      const std::uint64_t next_line = at + line_end_bytes_;
      wrong |= bytes[next_line - 1] != '\n';
      if (line_end_bytes_ == 2) wrong |= bytes[at] != '\r';
      if (i + 1 < line_ends || next_line < size) wrong |= bytes[next_line] == '>';
    }
    if (!wrong) {
      const LineEndCounts counts = count_line_ends(bytes, size);
      wrong = counts.line_feeds != line_ends ||
              counts.carriage_returns != (line_end_bytes_ == 2 ? line_ends : 0);
    }
    if (wrong) throw LayoutMismatchError(source_.path());
  }

  std::uint64_t byte_of(std::uint64_t residue) const {
    return record_.offset + residue / record_.residues_per_line * record_.bytes_per_line +
           residue % record_.residues_per_line;
  }

  ByteSource& source_;
  const FaiRecord& record_;
  const std::uint64_t line_end_bytes_;
  const std::uint64_t last_line_;
  ResidueStream& stream_;
  char* buffer_ = nullptr;
};

// Records whose lines vary in length: read from the first sequence line on. Line feeds and
// carriage returns, wherever they stand, are not residues.
void read_line_by_line(ByteSource& source, const RecordLayout& record, std::uint64_t begin,
                       std::uint64_t end, ResidueStream& stream, ResidueSink& sink) {
  std::uint64_t offset = record.fai.offset;
  std::uint64_t residues_seen = 0;
  while (residues_seen < end) {
    if (offset >= record.end_offset) throw LayoutMismatchError(source.path());
    const std::size_t size =
        std::min<std::uint64_t>(ResidueStream::kReadBufferBytes, record.end_offset - offset);
    char* buffer = stream.buffer(size);
    if (source.read_at(buffer, size, offset) != size) throw LayoutMismatchError(source.path());
    const char* cursor = buffer;
    const char* const stop = buffer + size;
    while (cursor < stop && residues_seen < end) {
      auto* line_feed = static_cast<const char*>(std::memchr(cursor, '\n', stop - cursor));
      const char* line_end = line_feed != nullptr ? line_feed : stop;
      auto* carriage_return =
          static_cast<const char*>(std::memchr(cursor, '\r', line_end - cursor));
      const char* run_end = carriage_return != nullptr ? carriage_return : line_end;
      const std::uint64_t run = run_end - cursor;
      const std::uint64_t from = std::max(begin, residues_seen);
      const std::uint64_t to = std::min(end, residues_seen + run);
      if (from < to) {
        sink.take(ResidueBlock{cursor + (from - residues_seen), to - from, to - from, 0, 0});
      }
      residues_seen += run;
      cursor = run_end < stop ? run_end + 1 : stop;
    }
    offset += size;
  }
}

}  // namespace

char* ResidueStream::bytes_at(ByteSource& source, std::uint64_t from, std::size_t size) {
  const bool window_starts_it =
      window_source_ == &source && from >= window_from_ && from < window_from_ + window_bytes_;
  if (window_starts_it && from + size <= window_from_ + window_bytes_) {
    return buffer_.get() + (from - window_from_);
  }
  // The bytes of the window that the new one starts with move to its front, and only what follows
  // them is read: a source read forward alone (a gzip stream) would otherwise decompress again
  // from its beginning for each range that starts in one window and ends in the next.
  const std::size_t kept = window_starts_it ? window_from_ + window_bytes_ - from : 0;
  const std::size_t wanted = std::max(size, kWindowBytes);
  make_room(wanted, kept > 0 ? from - window_from_ : 0, kept);
  const std::size_t read = kept + source.read_at(buffer_.get() + kept, wanted - kept, from + kept);
  if (read < size) throw LayoutMismatchError(source.path());
  window_source_ = &source;
  window_from_ = from;
  window_bytes_ = read;
  return buffer_.get();
}

char* ResidueStream::buffer(std::size_t bytes) {
  make_room(bytes, 0, 0);
  return buffer_.get();
}

void ResidueStream::make_room(std::size_t bytes, std::size_t keep_from, std::size_t kept) {
  window_source_ = nullptr;
  constexpr std::size_t kSmallestBytes = std::size_t{64} << 10;
  if (bytes > buffer_bytes_) {
    buffer_bytes_ = std::min(kReadBufferBytes, std::max(bytes, kSmallestBytes));
    auto grown = std::make_unique_for_overwrite<char[]>(buffer_bytes_);
    if (kept > 0) std::memcpy(grown.get(), buffer_.get() + keep_from, kept);
    buffer_ = std::move(grown);
  } else if (kept > 0) {
    std::memmove(buffer_.get(), buffer_.get() + keep_from, kept);
  }
}

void ResidueStream::read(ByteSource& source, const RecordLayout& record, std::uint64_t begin,
                         std::uint64_t end, ResidueSink& sink) {
  if (begin >= end) return;
  if (record.regular) {
    RegularRecordReader(source, record, *this).read(begin, end, sink);
  } else {
    read_line_by_line(source, record, begin, end, *this, sink);
  }
}

}  // namespace fasplice
