#include "fasta/writer/sequence_lines.h"

#include <algorithm>
#include <cstring>

#include "fasta/reader/byte_counts.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

void SequenceLines::take(const ResidueBlock& block) {
  const char* bytes = block.bytes;
  std::uint64_t left = block.residues;
  std::uint64_t line = std::min(left, block.first_line_residues);
  const bool lines_as_ours =
      block.residues_per_line == kResiduesPerLine && block.line_end_bytes == 1;
  while (left > 0) {
    if (lines_as_ours && column_ == 0 && line == kResiduesPerLine && left > kResiduesPerLine) {
      // Whole lines, each followed by its line feed in the block.
      const std::uint64_t lines = (left - 1) / kResiduesPerLine;
      const std::uint64_t size = lines * (kResiduesPerLine + 1);
      output_.append({bytes, size});
      if (count_invisible_) invisible_residues_ += count_invisible(bytes, size) - lines;
      residues_ += lines * kResiduesPerLine;
      bytes += size;
      left -= lines * kResiduesPerLine;
      line = std::min<std::uint64_t>(left, kResiduesPerLine);
      continue;
    }
    if (lines_as_ours && column_ != 0 && line == kResiduesPerLine && left >= 2 * kResiduesPerLine) {
      // Complete the open line, then join the rest of each input line to the start of the next.
      const std::uint64_t to_complete = kResiduesPerLine - column_;
      put(bytes, to_complete);
      bytes += to_complete;
      left -= to_complete;
      const std::uint64_t joined = join_shifted_lines(bytes, left / kResiduesPerLine,
                                                     kResiduesPerLine - to_complete);
      bytes += joined * (kResiduesPerLine + 1);
      left -= joined * kResiduesPerLine;
      line = std::min(left, kResiduesPerLine - to_complete);
      continue;
    }
    put(bytes, line);
    bytes += line;
    left -= line;
    if (left > 0) {
      bytes += block.line_end_bytes;
      line = std::min(left, block.residues_per_line);
    }
  }
}

std::uint64_t SequenceLines::join_shifted_lines(const char* bytes, std::uint64_t lines,
                                               std::uint64_t head) {
  constexpr std::uint64_t kLineBytes = kResiduesPerLine + 1;
  const std::uint64_t tail = kResiduesPerLine - head;
  const std::uint64_t most_at_once = OutputBuffer::kBytes / kLineBytes;
  for (std::uint64_t done = 0; done < lines;) {
    const std::uint64_t batch = std::min(lines - done, most_at_once);
    char* out = output_.room_for(batch * kLineBytes);
    const char* in = bytes + done * kLineBytes;
    if (count_invisible_) invisible_residues_ += count_invisible(in, batch * kLineBytes) - batch;
    for (std::uint64_t i = 0; i < batch; ++i, in += kLineBytes, out += kLineBytes) {
      std::memcpy(out, in, head);
      std::memcpy(out + head, in + head + 1, tail);
      out[kResiduesPerLine] = '\n';
    }
    output_.added(batch * kLineBytes);
    done += batch;
  }
  residues_ += lines * kResiduesPerLine;
  return lines;
}

void SequenceLines::put(const char* residues, std::uint64_t count) {
  if (count_invisible_) invisible_residues_ += count_invisible(residues, count);
  residues_ += count;
  if (column_ > 0) {  // complete the open line first
    const std::uint64_t piece = std::min(count, kResiduesPerLine - column_);
    append_to_line({residues, piece});
    residues += piece;
    count -= piece;
  }
  for (std::string_view line : split_every_60({residues, count})) append_to_line(line);
}

void SequenceLines::append_to_line(std::string_view residues) {
  char* room = output_.room_for(residues.size() + 1);
  std::memcpy(room, residues.data(), residues.size());
  column_ += residues.size();
  if (column_ == kResiduesPerLine) {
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
