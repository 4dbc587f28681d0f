#include "fasta/reader/fasta_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/io/error.h"
#include "fasta/format/byte_counts.h"

namespace fasplice {
namespace {

constexpr std::size_t kReadBytes = 1 << 20;  // larger reads measured slower here

class Scanner {
 public:
  explicit Scanner(ByteSource& source) : source_(source) {}

  // `content` excludes the line end; `terminator_bytes` counts "\n", "\r\n", or a lone "\r" at the
  // end of the file; `has_line_feed` is false only for a last line without one. Where parts of the
  // line came first (see on_line_part), `content` is its rest.
  void on_line(const char* content, std::size_t content_bytes, std::size_t terminator_bytes,
               bool has_line_feed, std::uint64_t line_offset) {
    ++line_number_;
    terminator_bytes_ += terminator_bytes;
    std::uint64_t line_end = line_offset + content_bytes + terminator_bytes;
    if (long_line_.bytes > 0) {
      on_line_part(content, content_bytes, line_offset);
      end_long_line(terminator_bytes, has_line_feed, line_end);
    } else if (content_bytes > 0 && content[0] == '>') {
      start_record(line_end);
      current_.header_text.assign(content + 1, content_bytes - 1);
      current_.fai.name = std::string(record_name(current_.header_text));
      invisible_header_bytes_ += count_invisible(content, content_bytes);
      header_has_carriage_return_ = current_.header_text.find('\r') != std::string::npos;
    } else if (content_bytes == 0) {
      if (in_record_) blank_line_in_record_ = true;
    } else {
      // A carriage return is never a residue; a line that holds one is read line by line.
      const std::size_t carriage_returns = count_carriage_returns(content, content_bytes);
      add_sequence_line(content_bytes - carriage_returns,
                        content_bytes + terminator_bytes + (has_line_feed ? 0 : 1), line_end);
      if (carriage_returns > 0) current_.regular = false;
    }
  }

  // Bytes of a line longer than the read buffer, from its start on, before its end goes to
  // on_line(): what the line holds is counted as it passes, and a header's text is read again
  // once the scan ends, so that no line is ever held whole.
  void on_line_part(const char* bytes, std::size_t size, std::uint64_t offset) {
    if (size == 0) return;
    if (long_line_.bytes == 0) {
      long_line_.header = bytes[0] == '>';
      long_line_.offset = offset;
    }
    long_line_.bytes += size;
    long_line_.carriage_returns += count_carriage_returns(bytes, size);
    if (long_line_.header) invisible_header_bytes_ += count_invisible(bytes, size);
  }

  // Takes as many whole lines as `bytes` holds at once where they continue a regular record: each
  // as long as the record's lines, ending in its line end, not starting with '>', and no other line
  // feed or carriage return among them. Returns the bytes taken (0: read line by line).
  std::size_t take_full_lines(const char* bytes, std::size_t size) {
    const FaiRecord& fai = current_.fai;
    if (!in_record_ || long_line_.bytes > 0 || fai.residue_count == 0 || !current_.regular ||
        !last_line_full_ || blank_line_in_record_ || bulk_failed_) {
      return 0;
    }
    const std::uint64_t width = fai.bytes_per_line;
    const std::uint64_t line_end_bytes = width - fai.residues_per_line;
    if (line_end_bytes != 1 && line_end_bytes != 2) return 0;
    std::uint64_t lines = size / width;
    for (std::uint64_t i = 0; i < lines; ++i) {
      const char* line = bytes + i * width;
      if (line[0] == '>' || line[width - 1] != '\n' ||
          (line_end_bytes == 2 && line[width - 2] != '\r')) {
        lines = i;
        break;
      }
    }
    if (lines < 2) return 0;
    const std::size_t taken = lines * width;
    const LineEndCounts counts = count_line_ends(bytes, taken);
    if (counts.line_feeds != lines ||
        counts.carriage_returns != (line_end_bytes == 2 ? lines : 0)) {
      bulk_failed_ = true;  // read this record line by line from here on
      return 0;
    }
    line_number_ += lines;
    terminator_bytes_ += lines * line_end_bytes;
    current_.fai.residue_count += lines * fai.residues_per_line;
    current_.end_offset += taken;
    return taken;
  }

  FastaScan finish(std::size_t invisible_bytes_in_file) {
    finish_record();
    for (const HeaderToRead& header : headers_to_read_) {
      RecordLayout& record = records_[header.record];
      record.header_text.resize(header.bytes);
      if (source_.read_at(record.header_text.data(), header.bytes, header.offset) != header.bytes) {
        throw LayoutMismatchError(source_.path());
      }
      record.fai.name = std::string(record_name(record.header_text));
    }
    FastaScan scan;
    bool sequence_bytes_visible =
        invisible_bytes_in_file == terminator_bytes_ + invisible_header_bytes_;
    scan.describable_by_fai = !records_.empty() && sequence_bytes_visible && all_names_unique();
    for (const RecordLayout& record : records_) {
      if (!record.regular || record.fai.residue_count == 0) scan.describable_by_fai = false;
    }
    scan.records = std::move(records_);
    return scan;
  }

 private:
  // A line longer than the read buffer, while its parts pass.
  struct LongLine {
    std::uint64_t bytes = 0;  // so far, line end excluded
    std::uint64_t carriage_returns = 0;
    std::uint64_t offset = 0;  // of its first byte
    bool header = false;
  };
  // A header text to read from the file once the scan ends.
  struct HeaderToRead {
    std::size_t record;
    std::uint64_t offset;
    std::uint64_t bytes;
  };

  void end_long_line(std::size_t terminator_bytes, bool has_line_feed, std::uint64_t line_end) {
    const LongLine line = std::exchange(long_line_, LongLine());
    if (line.header) {
      start_record(line_end);
      headers_to_read_.push_back({records_.size(), line.offset + 1, line.bytes - 1});
      header_has_carriage_return_ = line.carriage_returns > 0;
      return;
    }
    add_sequence_line(line.bytes - line.carriage_returns,
                      line.bytes + terminator_bytes + (has_line_feed ? 0 : 1), line_end);
    if (line.carriage_returns > 0) current_.regular = false;
  }

  // The header's text and name are left to the caller.
  void start_record(std::uint64_t line_end) {
    finish_record();
    current_ = RecordLayout();
    current_.fai.offset = line_end;
    current_.end_offset = line_end;
    current_.header_line = line_number_;
    in_record_ = true;
    bulk_failed_ = false;
    blank_line_in_record_ = false;
    last_line_full_ = true;
  }

  // `line_bytes` counts the line as if it ended with a line feed, as the `.fai` width does.
  void add_sequence_line(std::size_t residues, std::uint64_t line_bytes, std::uint64_t line_end) {
    if (!in_record_) {
      throw Error(in_quotes(source_.path()) + " is not a FASTA file: " +
                  numbered_line(line_number_) + " comes before any header line starting with '>'");
    }
    FaiRecord& fai = current_.fai;
    if (fai.residue_count == 0) {
      fai.residues_per_line = residues;
      fai.bytes_per_line = line_bytes;
      if (blank_line_in_record_) current_.regular = false;
    } else if (!last_line_full_ || blank_line_in_record_ || residues > fai.residues_per_line ||
               line_bytes > fai.bytes_per_line) {
      current_.regular = false;
    }
    last_line_full_ = residues == fai.residues_per_line && line_bytes == fai.bytes_per_line;
    fai.residue_count += residues;
    current_.end_offset = line_end;
  }

  void finish_record() {
    if (!in_record_) return;
    if (current_.end_offset == current_.fai.offset && header_has_carriage_return_) {
      throw Error(in_quotes(source_.path()) + " has lines that end in a carriage return alone (" +
                  numbered_line(current_.header_line) +
                  "): only line feeds, or a carriage return and a line feed, end lines");
    }
    records_.push_back(std::move(current_));
    in_record_ = false;
  }

  static std::size_t count_carriage_returns(const char* bytes, std::size_t size) {
    std::size_t count = 0;
    for (const char* at = bytes;
         (at = static_cast<const char*>(std::memchr(at, '\r', bytes + size - at))) != nullptr;
         ++at) {
      ++count;
    }
    return count;
  }

  bool all_names_unique() const {
    std::unordered_set<std::string_view> names;
    for (const RecordLayout& record : records_) {
      if (!names.insert(record.fai.name).second) return false;
    }
    return true;
  }

  ByteSource& source_;
  std::vector<RecordLayout> records_;
  RecordLayout current_;
  LongLine long_line_;
  std::vector<HeaderToRead> headers_to_read_;
  bool header_has_carriage_return_ = false;
  bool in_record_ = false;
  bool blank_line_in_record_ = false;
  bool last_line_full_ = true;
  bool bulk_failed_ = false;
  std::uint64_t line_number_ = 0;
  std::size_t terminator_bytes_ = 0;
  std::size_t invisible_header_bytes_ = 0;
};

}  // namespace

FastaScan scan_fasta(ByteSource& source) {
  Scanner scanner(source);
  // A small file gets a buffer of its own size: fresh memory costs a page fault a page.
  std::size_t capacity = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(source.expected_size() + 1, 4096, kReadBytes));
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t begin = 0;            // first byte of the current line in `buffer`
  std::size_t filled = 0;           // bytes held in `buffer`
  std::uint64_t buffer_offset = 0;  // file offset of buffer[0]
  std::size_t invisible_bytes = 0;
  bool at_end_of_file = false;
  for (;;) {
    const char* line = buffer.get() + begin;
    if (std::size_t taken = scanner.take_full_lines(line, filled - begin); taken > 0) {
      begin += taken;
      continue;
    }
    auto* line_feed = static_cast<const char*>(std::memchr(line, '\n', filled - begin));
    if (line_feed != nullptr || (at_end_of_file && begin < filled)) {
      std::size_t bytes = line_feed != nullptr ? line_feed - line : filled - begin;
      std::size_t terminator = line_feed != nullptr ? 1 : 0;
      if (bytes > 0 && line[bytes - 1] == '\r') {
        --bytes;
        ++terminator;
      }
      scanner.on_line(line, bytes, terminator, line_feed != nullptr, buffer_offset + begin);
      begin += bytes + terminator;
      continue;
    }
    if (at_end_of_file) break;
    if (begin == 0 && filled == capacity) {
      // A line longer than the buffer goes on in parts; its last byte stays, as it may be the
      // carriage return of its line end.
      scanner.on_line_part(line, filled - 1, buffer_offset);
      begin = filled - 1;
    }
    // Keep the unfinished line.
    std::memmove(buffer.get(), buffer.get() + begin, filled - begin);
    buffer_offset += begin;
    filled -= begin;
    begin = 0;
    std::size_t wanted = capacity - filled;
    std::size_t got = source.read_at(buffer.get() + filled, wanted, buffer_offset + filled);
    invisible_bytes += count_invisible(buffer.get() + filled, got);
    filled += got;
    at_end_of_file = got < wanted;
  }
  return scanner.finish(invisible_bytes);
}

}  // namespace fasplice
