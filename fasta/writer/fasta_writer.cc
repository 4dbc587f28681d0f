#include "fasta/writer/fasta_writer.h"

#include <cstring>
#include <memory>

#include "fasta/io/replacing_file.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {
namespace {

// Collects output bytes and hands them to the file in blocks of kOutputBufferBytes: about 250
// writes per gigabase.
class BufferedOutput {
 public:
  explicit BufferedOutput(ReplacingFile& file)
      : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kOutputBufferBytes)) {}

  void append(std::string_view bytes) {
    if (bytes.size() > kOutputBufferBytes - used_bytes_) {
      flush();
      if (bytes.size() >= kOutputBufferBytes) {
        file_.write(bytes.data(), bytes.size());
        return;
      }
    }
    std::memcpy(buffer_.get() + used_bytes_, bytes.data(), bytes.size());
    used_bytes_ += bytes.size();
  }

  // `line` plus a line feed; `line` holds at most kResiduesPerLine bytes.
  void append_line(std::string_view line) {
    if (line.size() + 1 > kOutputBufferBytes - used_bytes_) flush();
    char* end = buffer_.get() + used_bytes_;
    std::memcpy(end, line.data(), line.size());
    end[line.size()] = '\n';
    used_bytes_ += line.size() + 1;
  }

  void flush() {
    file_.write(buffer_.get(), used_bytes_);
    used_bytes_ = 0;
  }

 private:
  ReplacingFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_bytes_ = 0;
};

void append_header_line(BufferedOutput& output, std::string_view header_text) {
  output.append(">");
  std::size_t start = 0;
  for (std::size_t cr = header_text.find('\r'); cr != std::string_view::npos;
       cr = header_text.find('\r', start)) {
    output.append(header_text.substr(start, cr - start));
    start = cr + 1;
  }
  output.append(header_text.substr(start));
  output.append("\n");
}

// The arithmetic of split_every_60, without a vector of views: a gigabase sequence has ~17
// million lines.
void append_sequence_lines(BufferedOutput& output, std::string_view sequence) {
  if (sequence.empty()) {
    output.append("\n");
    return;
  }
  for (std::size_t start = 0; start < sequence.size(); start += kResiduesPerLine) {
    output.append_line(sequence.substr(start, kResiduesPerLine));
  }
}

}  // namespace

void write_records(const std::string& output_path, const std::vector<std::string>& header_texts,
                   std::string_view sequence) {
  ReplacingFile file = ReplacingFile::create(output_path);
  BufferedOutput output(file);
  for (const std::string& header_text : header_texts) {
    append_header_line(output, header_text);
    append_sequence_lines(output, sequence);
  }
  output.flush();
  file.commit();
}

}  // namespace fasplice
