#include "fasta/writer/fasta_writer.h"

#include <optional>

#include "fasta/compress/bgzf_writer.h"
#include "fasta/io/file_range_copy.h"
#include "fasta/io/replacing_file.h"
#include "fasta/writer/output_buffer.h"
#include "fasta/writer/sequence_lines.h"

namespace fasplice {
namespace {

void append_header_line(OutputBuffer& output, std::string_view header_text) {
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

}  // namespace

OutputEncoding encoding_for(const std::string& output_path, unsigned threads) {
  OutputEncoding encoding;
  for (std::string_view suffix : {".gz", ".bgz", ".bgzf"}) {
    if (output_path.ends_with(suffix)) encoding.bgzf = true;
  }
  encoding.threads = threads;
  return encoding;
}

WrittenSequence write_records(const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              const SequenceStreamer& stream_sequence, bool count_invisible,
                              const OutputEncoding& encoding) {
  ReplacingFile file = ReplacingFile::create(output_path);
  std::optional<BgzfWriter> compressor;
  if (encoding.bgzf) compressor.emplace(file, encoding.level, encoding.threads);
  OutputBuffer output(file, compressor ? &*compressor : nullptr);
  // Later records copy the first one's lines where the file holds them as written.
  const int own_file = compressor ? -1 : file.temporary_file_descriptor();
  WrittenSequence written;
  std::uint64_t first_block_offset = 0;
  std::uint64_t block_bytes = 0;
  for (std::size_t i = 0; i < header_texts.size(); ++i) {
    append_header_line(output, header_texts[i]);
    if (i > 0 && own_file >= 0) {
      output.flush();
      append_copy_of_range(own_file, first_block_offset, block_bytes, output_path);
      output.count_written_elsewhere(block_bytes);
      continue;
    }
    const std::uint64_t block_offset = output.bytes_given();
    SequenceLines lines(output, count_invisible && i == 0);
    stream_sequence(lines);
    lines.finish();
    if (i == 0) {
      first_block_offset = block_offset;
      block_bytes = output.bytes_given() - block_offset;
      written.residues = lines.residues();
      written.invisible_residues = lines.invisible_residues();
    }
  }
  output.flush();
  if (compressor) {
    compressor->finish();
    written.block_index = compressor->block_index();
  }
  file.commit();
  return written;
}

WrittenSequence write_records(const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              std::string_view sequence) {
  return write_records(
      output_path, header_texts,
      [sequence](ResidueSink& sink) {
        if (!sequence.empty()) {
          sink.take(ResidueBlock{sequence.data(), sequence.size(), sequence.size(), 0, 0});
        }
      },
      true);
}

}  // namespace fasplice
