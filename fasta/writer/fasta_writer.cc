#include "fasta/writer/fasta_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "base/io/output_buffer.h"
#include "base/io/posix_io.h"
#include "base/io/replacing_file.h"
#include "fasta/compress/bgzf_writer.h"
#include "fasta/writer/sequence_lines.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

namespace {

constexpr std::size_t kHeaderPieceBytes = 4096;

}  // namespace

std::uint64_t header_line_bytes(std::string_view header_text) {
  return header_text.size() - std::count(header_text.begin(), header_text.end(), '\r') + 2;
}

void for_each_header_piece(std::string_view header_text,
                           const std::function<void(std::string_view)>& take) {
  char piece[kHeaderPieceBytes];
  std::size_t used = 0;
  const auto add = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      if (used == kHeaderPieceBytes) {
        take({piece, used});
        used = 0;
      }
      const std::size_t count = std::min(bytes.size(), kHeaderPieceBytes - used);
      std::memcpy(piece + used, bytes.data(), count);
      used += count;
      bytes.remove_prefix(count);
    }
  };
  add(">");
  for (std::size_t at = 0; at < header_text.size();) {
    const std::size_t stop = std::min(header_text.find('\r', at), header_text.size());
    add(header_text.substr(at, stop - at));
    at = stop + 1;
  }
  add("\n");
  take({piece, used});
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
                              std::span<const std::string_view> header_texts,
                              const SequenceStreamer& stream_sequence, bool count_invisible,
                              const OutputEncoding& encoding, std::uint64_t sequence_residues) {
  ReplacingFile file = ReplacingFile::create(output_path);
  std::optional<BgzfWriter> compressor;
  if (encoding.bgzf) compressor.emplace(file, encoding.level, encoding.threads);
  OutputBuffer output(file, compressor ? &*compressor : nullptr);
  // Later records take the first one's lines as they pass where the output is a file of our own.
  const int own_file = compressor ? -1 : file.temporary_file_descriptor();
  // With the sequence's length known, every later record's place is known too: its header goes
  // there now and its lines as the first record's pass.
  const bool mirrored = own_file >= 0 && header_texts.size() > 1;
  const std::uint64_t expected_block_bytes = block_bytes_for(sequence_residues);
  std::uint64_t end_of_file = 0;
  if (mirrored) {
    std::vector<std::uint64_t> blocks;
    const std::uint64_t first_header_bytes = header_line_bytes(header_texts[0]);
    std::uint64_t at = first_header_bytes + expected_block_bytes;
    for (std::size_t i = 1; i < header_texts.size(); ++i) {
      for_each_header_piece(header_texts[i], [&](std::string_view piece) {
        pwrite_all(own_file, piece.data(), piece.size(), at, output_path);
        at += piece.size();
      });
      blocks.push_back(at);
      at += expected_block_bytes;
    }
    end_of_file = at;
    output.mirror(own_file, first_header_bytes, expected_block_bytes, std::move(blocks));
  }

  WrittenSequence written;
  for (std::size_t i = 0; i < header_texts.size(); ++i) {
    if (i > 0 && mirrored) {
      output.count_written_elsewhere(end_of_file - output.bytes_given());
      break;
    }
    for_each_header_piece(header_texts[i], [&](std::string_view piece) { output.append(piece); });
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

WrittenSequence write_records(OutputGroup& outputs, const std::string& output_path,
                              const std::vector<std::string>& header_texts,
                              const SequenceStreamer& stream_sequence, bool count_invisible,
                              const OutputEncoding& encoding, std::uint64_t sequence_residues) {
  const std::vector<std::string_view> views(header_texts.begin(), header_texts.end());
  return write_records(outputs, output_path, std::span<const std::string_view>(views),
                       stream_sequence, count_invisible, encoding, sequence_residues);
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
