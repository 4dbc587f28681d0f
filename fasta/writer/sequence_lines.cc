#include "fasta/writer/sequence_lines.h"

#include <algorithm>
#include <cstring>

#include "fasta/format/byte_counts.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

namespace {

// Output bytes asked for at a time where lines are regrouped, and the margin kept at their end
// for the widest copy.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kWidestCopy = 64;

// Copies `count` (at most kWidestCopy) bytes; copies kWidestCopy where `from` can read that far,
// which compiles to a few vector moves instead of a call.
inline void copy_piece(char* to, const char* from, std::size_t count, const char* from_end) {
  if (from_end - from >= static_cast<std::ptrdiff_t>(kWidestCopy)) {
    std::memcpy(to, from, kWidestCopy);
  } else {
    std::memcpy(to, from, count);
  }
}

// Bytes from the block's start to the end of its last residue.
std::uint64_t span_of(const ResidueBlock& block) {
  if (block.residues <= block.first_line_residues) return block.residues;
  const std::uint64_t after_first = block.residues - block.first_line_residues - 1;
  return block.first_line_residues + block.line_end_bytes +
         after_first / block.residues_per_line * (block.residues_per_line + block.line_end_bytes) +
         after_first % block.residues_per_line + 1;
}

}  // namespace

void SequenceLines::take(const ResidueBlock& block) {
  if (block.residues_per_line == 0) {  // one run, no line end inside
    put(block.bytes, block.residues);
    return;
  }
  const char* bytes = block.bytes;
  const char* const bytes_end = block.bytes + span_of(block);
  const std::uint64_t line_end_bytes = block.line_end_bytes;
  std::uint64_t left = block.residues;
  std::uint64_t line = std::min(left, block.first_line_residues);  // before the next line end
  const bool lines_as_ours = block.residues_per_line == width_ && line_end_bytes == 1;
  auto in_column = [&] { return lines_as_ours && column_ == 0 && line == width_ && left > width_; };
  while (left > 0) {
    if (in_column()) {
      // Whole lines, each followed by its line feed in the block.
      const std::uint64_t lines = (left - 1) / width_;
      const std::uint64_t size = lines * (width_ + 1);
      output_.append({bytes, size});
      if (count_invisible_) invisible_residues_ += count_invisible(bytes, size) - lines;
      residues_ += lines * width_;
      bytes += size;
      left -= lines * width_;
      line = std::min<std::uint64_t>(left, width_);
      continue;
    }
    // Regroup into lines of width_, a chunk of output at a time.
    char* const out = output_.room_for(kChunkBytes);
    char* const out_stop = out + kChunkBytes - kWidestCopy - 1;
    char* cursor = out;
    const char* const chunk_start = bytes;
    std::uint64_t line_ends_passed = 0;
    const std::uint64_t left_before = left;
    while (left > 0 && cursor < out_stop && !in_column()) {
      if (lines_as_ours && column_ == 0 && width_ <= kWidestCopy) {
        // Input lines as wide as ours but out of step: each output line is the tail of one
        // input line and the head of the next, two fixed-size copies around the line end.
        char* const shifted_stop = out + kChunkBytes - 2 * kWidestCopy;
        while (left >= width_ && cursor <= shifted_stop &&
               bytes_end - bytes >= static_cast<std::ptrdiff_t>(line + 1 + kWidestCopy)) {
          std::memcpy(cursor, bytes, kWidestCopy);
          std::memcpy(cursor + line, bytes + line + 1, kWidestCopy);
          cursor[width_] = '\n';
          cursor += width_ + 1;
          bytes += width_ + 1;
          left -= width_;
          ++line_ends_passed;
        }
        line = std::min(line, left);
        if (left == 0 || cursor >= out_stop) break;
      }
      const std::uint64_t piece = std::min<std::uint64_t>(
          {line, width_ - column_, static_cast<std::uint64_t>(out_stop - cursor)});
      if (piece <= kWidestCopy) {
        copy_piece(cursor, bytes, piece, bytes_end);
      } else {
        std::memcpy(cursor, bytes, piece);
      }
      cursor += piece;
      bytes += piece;
      line -= piece;
      left -= piece;
      column_ += piece;
      if (column_ == width_) {
        *cursor++ = '\n';
        column_ = 0;
      }
      if (line == 0 && left > 0) {
        bytes += line_end_bytes;
        line = std::min(left, block.residues_per_line);
        ++line_ends_passed;
      }
    }
    output_.added(cursor - out);
    residues_ += left_before - left;
    if (count_invisible_) {
      invisible_residues_ +=
          count_invisible(chunk_start, bytes - chunk_start) - line_ends_passed * line_end_bytes;
    }
  }
}

void SequenceLines::put(const char* residues, std::uint64_t count) {
  if (count_invisible_) invisible_residues_ += count_invisible(residues, count);
  residues_ += count;
  while (count > 0) {
    const std::uint64_t piece = std::min(count, width_ - column_);
    append_to_line({residues, piece});
    residues += piece;
    count -= piece;
  }
}

void SequenceLines::append_to_line(std::string_view residues) {
  char* room = output_.room_for(residues.size() + 1);
  std::memcpy(room, residues.data(), residues.size());
  column_ += residues.size();
  if (column_ == width_) {
    room[residues.size()] = '\n';
    output_.added(residues.size() + 1);
    column_ = 0;
  } else {
    output_.added(residues.size());
  }
}

void SequenceLines::finish() {
  if (column_ != 0 || residues_ == 0) output_.append("\n");
  column_ = 0;
}

}  // namespace fasplice
