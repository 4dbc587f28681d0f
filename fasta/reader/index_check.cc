#include "fasta/reader/index_check.h"

#include <cstring>
#include <memory>

namespace fasplice {
namespace {

constexpr std::size_t kWindowBytes = 64 << 10;
constexpr int kEndOfFile = -1;

// Random reads of single bytes and lines through a small cached window.
class ByteReader {
 public:
  explicit ByteReader(ByteSource& source)
      : source_(source), file_bytes_(source.size()), window_(new char[kWindowBytes]) {}

  int byte_at(std::uint64_t position) {
    if (position >= file_bytes_) return kEndOfFile;
    if (position < window_offset_ || position >= window_offset_ + window_size_) load(position);
    if (position >= window_offset_ + window_size_) return kEndOfFile;  // the file shrank
    return static_cast<unsigned char>(window_[position - window_offset_]);
  }

  // The offset of the first line feed from `position` on; nullopt where none follows.
  std::optional<std::uint64_t> line_feed_from(std::uint64_t position) {
    for (;;) {
      if (byte_at(position) == kEndOfFile) return std::nullopt;
      const char* begin = window_.get() + (position - window_offset_);
      std::size_t available = window_offset_ + window_size_ - position;
      auto* line_feed = static_cast<const char*>(std::memchr(begin, '\n', available));
      if (line_feed != nullptr) return position + (line_feed - begin);
      position += available;
    }
  }

  // Bytes [begin, end), read straight into a string of their size where the window does not hold
  // them, so that a long line costs its own bytes once; nullopt where the file ends before.
  std::optional<std::string> bytes_between(std::uint64_t begin, std::uint64_t end) {
    if (begin >= window_offset_ && end <= window_offset_ + window_size_) {
      return std::string(window_.get() + (begin - window_offset_), end - begin);
    }
    std::string bytes(end - begin, '\0');
    if (source_.read_at(bytes.data(), bytes.size(), begin) != bytes.size()) return std::nullopt;
    return bytes;
  }

  // Counts the lines skipped into `line_number`.
  std::uint64_t skip_blank_lines(std::uint64_t position, std::uint64_t& line_number) {
    for (;; ++line_number) {
      int byte = byte_at(position);
      if (byte == '\n') {
        position += 1;
      } else if (byte == '\r' && byte_at(position + 1) == '\n') {
        position += 2;
      } else if (byte == '\r' && byte_at(position + 1) == kEndOfFile) {
        position += 1;  // the last line of a file may end with a carriage return alone
      } else {
        return position;
      }
    }
  }

 private:
  void load(std::uint64_t position) {
    window_offset_ = position;
    window_size_ = source_.read_at(window_.get(), kWindowBytes, position);
  }

  ByteSource& source_;
  std::uint64_t file_bytes_;
  std::unique_ptr<char[]> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
};

// Byte after the record's last line end, or nullopt when the bytes there are not a line end.
std::optional<std::uint64_t> end_of_last_line(ByteReader& reader, const FaiRecord& record) {
  std::uint64_t full_lines = (record.residue_count - 1) / record.residues_per_line;
  std::uint64_t last_line_residues = record.residue_count - full_lines * record.residues_per_line;
  std::uint64_t residues_end;  // a damaged index may hold numbers that overflow
  if (__builtin_mul_overflow(full_lines, record.bytes_per_line, &residues_end) ||
      __builtin_add_overflow(residues_end, record.offset, &residues_end) ||
      __builtin_add_overflow(residues_end, last_line_residues, &residues_end)) {
    return std::nullopt;
  }
  int last_residue = reader.byte_at(residues_end - 1);
  int next = reader.byte_at(residues_end);
  if (last_residue == kEndOfFile || last_residue == '\n') return std::nullopt;
  if (next == kEndOfFile || next == '\n') {
    // A carriage return right before the line end belongs to the line end, not to the residues.
    if (last_residue == '\r') return std::nullopt;
    return residues_end + (next == '\n' ? 1 : 0);
  }
  if (next == '\r') {
    int after = reader.byte_at(residues_end + 1);
    if (after == kEndOfFile) return residues_end + 1;
    if (after == '\n') return residues_end + 2;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<RecordLayout>> check_index(ByteSource& source,
                                                     const std::vector<FaiRecord>& index) {
  ByteReader reader(source);
  std::vector<RecordLayout> records;
  std::uint64_t line_number = 1;  // of the line at `position`
  std::uint64_t position = reader.skip_blank_lines(0, line_number);
  for (const FaiRecord& fai : index) {
    std::uint64_t terminator_bytes = fai.bytes_per_line - fai.residues_per_line;
    if (fai.residue_count == 0 || fai.residues_per_line == 0 || fai.bytes_per_line < 2 ||
        (terminator_bytes != 1 && terminator_bytes != 2)) {
      return std::nullopt;
    }
    const std::optional<std::uint64_t> line_feed = reader.line_feed_from(position);
    if (!line_feed || reader.byte_at(position) != '>' || *line_feed + 1 != fai.offset) {
      return std::nullopt;
    }
    const bool carriage_return =
        *line_feed > position + 1 && reader.byte_at(*line_feed - 1) == '\r';
    std::optional<std::string> header_text =
        reader.bytes_between(position + 1, *line_feed - (carriage_return ? 1 : 0));
    if (!header_text) return std::nullopt;
    RecordLayout layout;
    layout.header_text = std::move(*header_text);
    if (record_name(layout.header_text) != fai.name) return std::nullopt;
    std::optional<std::uint64_t> end = end_of_last_line(reader, fai);
    if (!end) return std::nullopt;
    layout.fai = fai;
    layout.end_offset = *end;
    layout.regular = true;
    layout.header_line = line_number;
    records.push_back(std::move(layout));
    line_number += 1 + (fai.residue_count + fai.residues_per_line - 1) / fai.residues_per_line;
    position = reader.skip_blank_lines(*end, line_number);
  }
  if (position != source.size()) return std::nullopt;
  return records;
}

}  // namespace fasplice
