#include "fasta/writer/fasta_writer.h"

#include <optional>
#include <string>
#include <vector>

#include "fasta/compress/bgzf_writer.h"
#include "fasta/io/error.h"
#include "fasta/io/output_buffer.h"
#include "fasta/io/posix_io.h"
#include "fasta/io/replacing_file.h"
#include "fasta/writer/sequence_lines.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

std::string header_line(std::string_view header_text) {
  std::string line = ">";
  line.reserve(header_text.size() + 2);
  for (char c : header_text) {
    if (c != '\r') line += c;
  }
  line += '\n';
  return line;
}

namespace {

// Bytes of a record's sequence lines: the residues, a line feed after each full line and after
// the last, or one empty line.
std::uint64_t block_bytes_for(std::uint64_t residues) {
  if (residues == 0) return 1;
  return residues + (residues + kResiduesPerLine - 1) / kResiduesPerLine;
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

WrittenSequence write_records(OutputGroup& outputs, const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              const SequenceStreamer& stream_sequence, bool count_invisible,
                              const OutputEncoding& encoding, std::uint64_t sequence_residues) {
  ReplacingFile file = ReplacingFile::create(output_path);
  std::optional<BgzfWriter> compressor;
  if (encoding.bgzf) compressor.emplace(file, encoding.level, encoding.threads);
  OutputBuffer output(file, compressor ? &*compressor : nullptr);
  // Later records take the first one's lines as they pass where the output is a file of our own.
  const int own_file = compressor ? -1 : file.temporary_file_descriptor();
  std::vector<std::string> headers;
  headers.reserve(header_texts.size());
  for (const std::string& text : header_texts) headers.push_back(header_line(text));

  // With the sequence's length known, every later record's place is known too: its header goes
  // there now and its lines as the first record's pass.
  const bool mirrored = own_file >= 0 && headers.size() > 1;
  const std::uint64_t expected_block_bytes = block_bytes_for(sequence_residues);
  std::uint64_t end_of_file = 0;
  if (mirrored) {
    std::vector<std::uint64_t> blocks;
    std::uint64_t at = headers[0].size() + expected_block_bytes;
    for (std::size_t i = 1; i < headers.size(); ++i) {
      pwrite_all(own_file, headers[i].data(), headers[i].size(), at, output_path);
      at += headers[i].size();
      blocks.push_back(at);
      at += expected_block_bytes;
    }
    end_of_file = at;
    output.mirror(own_file, headers[0].size(), expected_block_bytes, std::move(blocks));
  }

  WrittenSequence written;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (i > 0 && mirrored) {
      output.count_written_elsewhere(end_of_file - output.bytes_given());
      break;
    }
    output.append(headers[i]);
    const std::uint64_t block_offset = output.bytes_given();
    SequenceLines lines(output, count_invisible && i == 0);
    stream_sequence(lines);
    lines.finish();
    if (i == 0) {
      const std::uint64_t block_bytes = output.bytes_given() - block_offset;
      written.residues = lines.residues();
      written.invisible_residues = lines.invisible_residues();
      output.flush();
      if (mirrored && block_bytes != expected_block_bytes) {
        throw Error("cannot write " + in_quotes(output_path) + ": the sequence came out " +
                    std::to_string(lines.residues()) + " residues long, not " +
                    std::to_string(sequence_residues));
      }
    }
  }
  output.flush();
  if (compressor) {
    compressor->finish();
    written.block_index = compressor->block_index();
  }
  outputs.add(std::move(file));
  return written;
}

WrittenSequence write_records(const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              std::string_view sequence) {
  OutputGroup outputs;
  const WrittenSequence written = write_records(
      outputs, output_path, header_texts,
      [sequence](ResidueSink& sink) {
        if (!sequence.empty()) {
          sink.take(ResidueBlock{sequence.data(), sequence.size(), sequence.size(), 0, 0});
        }
      },
      true, {}, sequence.size());
  outputs.commit();
  return written;
}

}  // namespace fasplice
