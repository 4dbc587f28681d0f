#include "fasta/reader/layout_guess.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fasplice {
namespace {

// Enough for the blank lines, the header line and the first sequence line of any file worth a
// guess.
constexpr std::size_t kHeadBytes = 64 << 10;
// Each costs one small read.
constexpr std::uint64_t kSampledLines = 64;
constexpr std::uint64_t kSampleBytes = 4096;

// The line at `at` in `head` without its line feed, or nullopt where none ends it there.
std::optional<std::string_view> line_at(std::string_view head, std::size_t at) {
  const std::size_t feed = head.find('\n', at);
  if (feed == std::string_view::npos) return std::nullopt;
  return head.substr(at, feed - at);
}

}  // namespace

std::vector<FaiRecord> guess_single_record(ByteSource& source) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kHeadBytes);
  const std::string_view head(buffer.get(), source.read_at(buffer.get(), kHeadBytes, 0));
  std::size_t at = 0;
  while (at < head.size() && (head[at] == '\n' || head.substr(at, 2) == "\r\n")) {
    at += head[at] == '\n' ? 1 : 2;
  }
  const std::optional<std::string_view> header = line_at(head, at);
  if (!header || !header->starts_with('>')) return {};
  const std::uint64_t offset = at + header->size() + 1;
  const std::optional<std::string_view> first_line = line_at(head, offset);
  if (!first_line || first_line->starts_with('>')) return {};
  const bool crlf = first_line->ends_with('\r');
  // A carriage return inside a line is no residue: such a record is read line by line.
  if (first_line->substr(0, first_line->size() - (crlf ? 1 : 0)).find('\r') !=
      std::string_view::npos) {
    return {};
  }
  const std::uint64_t residues_per_line = first_line->size() - (crlf ? 1 : 0);
  const std::uint64_t line_end_bytes = crlf ? 2 : 1;
  const std::uint64_t bytes_per_line = residues_per_line + line_end_bytes;
  if (residues_per_line == 0) return {};

  std::string header_text(header->substr(1));
  if (header_text.ends_with('\r')) header_text.pop_back();
  const std::string name(record_name(header_text));
  const std::uint64_t size = source.size();
  if (size <= offset) return {};
  const std::uint64_t full_lines = (size - offset) / bytes_per_line;
  const std::uint64_t left = (size - offset) % bytes_per_line;
  std::vector<FaiRecord> candidates;
  const auto add = [&](std::uint64_t last_line_residues) {
    candidates.push_back(FaiRecord{name, full_lines * residues_per_line + last_line_residues,
                                   offset, residues_per_line, bytes_per_line});
  };
  if (left == 0) {
    add(0);
  } else {
    if (left > line_end_bytes) add(left - line_end_bytes);  // the last line ends in a line end
    if (left <= residues_per_line) add(left);               // the file ends inside it
  }
  return candidates;
}

bool line_ends_fit_at_samples(ByteSource& source, const FaiRecord& record) {
  const std::uint64_t line_end_bytes = record.bytes_per_line - record.residues_per_line;
  const std::uint64_t lines =
      (record.residue_count + record.residues_per_line - 1) / record.residues_per_line;
  // The last two lines whole: a short last record (a header and a line or two) hides there.
  const std::uint64_t tail_lines = std::min<std::uint64_t>(lines, 2);
  const std::uint64_t tail_offset = record.offset + (lines - tail_lines) * record.bytes_per_line;
  const std::uint64_t file_bytes = source.size();
  // A last line that ends in a carriage return alone is read as an irregular one by the scan,
  // which keeps no index of it: so does the guess.
  char last_byte = 0;
  if (source.read_at(&last_byte, 1, file_bytes - 1) != 1 || last_byte == '\r') return false;
  if (file_bytes - tail_offset <= kHeadBytes) {
    std::string tail(file_bytes - tail_offset, '\0');
    if (source.read_at(tail.data(), tail.size(), tail_offset) != tail.size()) return false;
    for (std::uint64_t line = 0; line < tail_lines; ++line) {
      const std::uint64_t start = line * record.bytes_per_line;
      if (start < tail.size() && tail[start] == '>') return false;
      // Every line but the last ends where the layout says (check_index has seen the last).
      const std::uint64_t feed = start + record.bytes_per_line - 1;
      if (line + 1 < tail_lines && (feed >= tail.size() || tail[feed] != '\n' ||
                                    (line_end_bytes == 2 && tail[feed - 1] != '\r'))) {
        return false;
      }
    }
    const std::size_t feeds = static_cast<std::size_t>(std::count(tail.begin(), tail.end(), '\n'));
    if (feeds > tail_lines) return false;
  }
  // Whole lines spread over the record (their ends only, where lines are long).
  const std::size_t sample_bytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(record.bytes_per_line + 1, kSampleBytes));
  std::string sample(sample_bytes, '\0');
  for (std::uint64_t sample_index = 1; sample_index <= kSampledLines; ++sample_index) {
    const std::uint64_t line = lines * sample_index / (kSampledLines + 1);
    if (line + tail_lines >= lines) continue;
    // The sample ends with the first byte of the next line.
    const std::uint64_t at = record.offset + (line + 1) * record.bytes_per_line + 1 - sample_bytes;
    if (source.read_at(sample.data(), sample_bytes, at) != sample_bytes) return false;
    const std::size_t line_end = sample_bytes - 1 - line_end_bytes;
    const std::size_t next_line = sample_bytes - 1;
    if (sample[next_line] == '>' || sample[next_line] == '\n' || sample[next_line] == '\r' ||
        sample[next_line - 1] != '\n' || (line_end_bytes == 2 && sample[line_end] != '\r') ||
        (sample_bytes > record.bytes_per_line && sample[0] == '>') ||
        sample.find_first_of("\r\n") < line_end) {
      return false;
    }
  }
  return true;
}

}  // namespace fasplice
