#include "fasta/reader/residue_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace fasplice {
namespace {

// Small enough to stay in cache between the read and the copy out of it.
constexpr std::size_t kBounceBytes = 1 << 20;

struct Source {
  ByteSource& bytes;
  const std::string& path;
  const RecordLayout& record;
  char* bounce;

  std::uint64_t residues_per_line() const { return record.fai.residues_per_line; }
  std::uint64_t bytes_per_line() const { return record.fai.bytes_per_line; }
  std::uint64_t last_line() const { return (record.fai.residue_count - 1) / residues_per_line(); }
  std::uint64_t line_offset(std::uint64_t line) const {
    return record.fai.offset + line * bytes_per_line();
  }

  void read_exactly(char* buffer, std::size_t size, std::uint64_t offset) const {
    if (bytes.read_at(buffer, size, offset) != size) throw LayoutMismatchError(path);
  }

  // `tail` holds the line's last residue followed by its line end.
  void check_line_end(const char* tail) const {
    bool fits = bytes_per_line() - residues_per_line() == 1 ? tail[1] == '\n' && tail[0] != '\r'
                                                            : tail[1] == '\r' && tail[2] == '\n';
    if (!fits) throw LayoutMismatchError(path);
  }
};

// `residues` start at `column` of their line: a line that starts with '>' is a header, and a line
// feed among them means that the line is shorter than the layout says.
void check_residues(const Source& source, const char* residues, std::size_t count,
                    std::uint64_t column) {
  if ((column == 0 && residues[0] == '>') || std::memchr(residues, '\n', count) != nullptr) {
    throw LayoutMismatchError(source.path);
  }
}

// Lines of up to half the bounce buffer: many lines per read, copied out line by line.
void copy_short_lines(const Source& source, std::uint64_t begin, std::uint64_t end,
                      char* destination) {
  const std::uint64_t residues_per_line = source.residues_per_line();
  const std::uint64_t terminator_bytes = source.bytes_per_line() - residues_per_line;
  const std::uint64_t lines_per_read = kBounceBytes / source.bytes_per_line();
  const std::uint64_t last_line = source.last_line();
  std::uint64_t position = begin;
  while (position < end) {
    std::uint64_t first = position / residues_per_line;
    std::uint64_t last = std::min((end - 1) / residues_per_line, first + lines_per_read - 1);
    std::uint64_t read_from = source.line_offset(first) + position % residues_per_line;
    std::uint64_t read_to = last == last_line
                                ? source.line_offset(last) +
                                      (source.record.fai.residue_count - last * residues_per_line)
                                : source.line_offset(last + 1);
    source.read_exactly(source.bounce, read_to - read_from, read_from);
    const char* line = source.bounce;
    for (std::uint64_t line_number = first; line_number <= last; ++line_number) {
      std::uint64_t column = position % residues_per_line;
      std::uint64_t count = std::min(residues_per_line - column, end - position);
      check_residues(source, line, count, column);
      if (destination != nullptr) std::memcpy(destination + (position - begin), line, count);
      if (column + count == residues_per_line && line_number != last_line) {
        source.check_line_end(line + count - 1);
      }
      line += residues_per_line - column + terminator_bytes;
      position += count;
    }
  }
}

// Long lines: each line's residues are contiguous in the file, so they are read straight into
// the destination.
void copy_long_lines(const Source& source, std::uint64_t begin, std::uint64_t end,
                     char* destination) {
  const std::uint64_t residues_per_line = source.residues_per_line();
  std::uint64_t position = begin;
  while (position < end) {
    std::uint64_t line = position / residues_per_line;
    std::uint64_t column = position % residues_per_line;
    std::uint64_t count = std::min(residues_per_line - column, end - position);
    for (std::uint64_t done = 0; done < count;) {
      // Pieces of the bounce size, so that the check reads what the copy just left in cache.
      std::size_t piece = std::min<std::uint64_t>(count - done, kBounceBytes);
      char* target =
          destination != nullptr ? destination + (position + done - begin) : source.bounce;
      source.read_exactly(target, piece, source.line_offset(line) + column + done);
      check_residues(source, target, piece, column + done);
      done += piece;
    }
    if (column + count == residues_per_line && line != source.last_line()) {
      char tail[3];
      std::size_t tail_bytes = 1 + source.bytes_per_line() - residues_per_line;
      source.read_exactly(tail, tail_bytes, source.line_offset(line) + residues_per_line - 1);
      source.check_line_end(tail);
    }
    position += count;
  }
}

// Records whose lines vary in length: read from the first sequence line on, dropping line ends.
void copy_line_by_line(const Source& source, std::uint64_t begin, std::uint64_t end,
                       char* destination) {
  std::uint64_t offset = source.record.fai.offset;
  const std::uint64_t region_end = source.record.end_offset;
  std::uint64_t residues_seen = 0;
  while (residues_seen < end) {
    if (offset >= region_end) throw LayoutMismatchError(source.path);
    std::size_t size = std::min<std::uint64_t>(kBounceBytes, region_end - offset);
    source.read_exactly(source.bounce, size, offset);
    bool region_ends_here = offset + size == region_end;
    // A carriage return at the end of a read may start a "\r\n": leave it for the next read.
    if (!region_ends_here && size > 1 && source.bounce[size - 1] == '\r') --size;
    const char* cursor = source.bounce;
    const char* stop = source.bounce + size;
    while (cursor < stop && residues_seen < end) {
      auto* line_feed = static_cast<const char*>(std::memchr(cursor, '\n', stop - cursor));
      const char* run_end = line_feed != nullptr ? line_feed : stop;
      std::size_t run = run_end - cursor;
      bool ends_line = line_feed != nullptr || region_ends_here;
      if (ends_line && run > 0 && cursor[run - 1] == '\r') --run;
      std::uint64_t from = std::max(begin, residues_seen);
      std::uint64_t to = std::min(end, residues_seen + run);
      if (from < to && destination != nullptr) {
        std::memcpy(destination + (from - begin), cursor + (from - residues_seen), to - from);
      }
      residues_seen += run;
      cursor = line_feed != nullptr ? line_feed + 1 : stop;
    }
    offset += size;
  }
}

}  // namespace

void copy_residues(ByteSource& bytes, const RecordLayout& record, std::uint64_t begin,
                   std::uint64_t end, char* destination) {
  if (begin >= end) return;
  auto bounce = std::make_unique_for_overwrite<char[]>(kBounceBytes);
  Source source{bytes, bytes.path(), record, bounce.get()};
  if (!record.regular) {
    copy_line_by_line(source, begin, end, destination);
  } else if (record.fai.bytes_per_line <= kBounceBytes / 2) {
    copy_short_lines(source, begin, end, destination);
  } else {
    copy_long_lines(source, begin, end, destination);
  }
}

}  // namespace fasplice
