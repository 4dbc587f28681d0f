/*
 * Writes one sequence under many headers, either record by record or, for a plain file of its own,
 * with the later records laid down by positioned writes while the first one passes. The
 * constructor works out each place from the announced length and writes the later headers;
 * begin_record() and end_record() then drive the first record or all of them, and finish() hands
 * over the file.
 */
#include "fasta/writer/fasta_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "base/io/output_buffer.h"
#include "base/io/posix_io.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

namespace {

constexpr std::size_t kHeaderPieceBytes = 4096;

}  // namespace

std::uint64_t header_line_bytes(std::string_view header_text) {
  // The 2 stands for ">" and the line feed: "\rchr2\r" gives 6 - 2 + 2 = 6.
  return header_text.size() - std::count(header_text.begin(), header_text.end(), '\r') + 2;
}

void for_each_header_piece(std::string_view header_text,
                           const std::function<void(std::string_view)>& take) {
  char piece[kHeaderPieceBytes];
  std::size_t used = 0;
  const auto add = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      // A full piece leaves only when more bytes come, so a line of exactly 4096 bytes is one
      // piece and the last take() is never given an empty one.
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
    // Without a further '\r', find() gives npos and min() turns it into the end of the text.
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
  // Rounds the line count up: 61 residues in lines of 60 take 61 + 120 / 60 = 63 bytes.
  return residues + (residues + kResiduesPerLine - 1) / kResiduesPerLine;
}

}  // namespace

OutputEncoding encoding_for(const std::string& output_path, unsigned threads) {
  OutputEncoding encoding;
  for (std::string_view suffix : {".gz", ".bgz", ".bgzf"}) {
    // The comparison minds case, so a name ending in ".GZ" stays plain.
    if (output_path.ends_with(suffix)) encoding.bgzf = true;
  }
  encoding.threads = threads;
  return encoding;
}

RepeatedSequenceOutput::RepeatedSequenceOutput(const std::string& output_path,
                                               std::span<const std::string_view> header_texts,
                                               bool count_invisible, const OutputEncoding& encoding,
                                               std::uint64_t sequence_residues)
    : path_(output_path),
      header_texts_(header_texts),
      count_invisible_(count_invisible),
      sequence_residues_(sequence_residues),
      file_(ReplacingFile::create(output_path)),
      compressor_(encoding.bgzf ? std::optional<BgzfWriter>(std::in_place, file_, encoding.level,
                                                            encoding.threads)
                                : std::nullopt),
      output_(file_, compressor_ ? &*compressor_ : nullptr),
      expected_block_bytes_(block_bytes_for(sequence_residues)) {
  // Later records take the first one's lines as they pass where the output is a file of our own.
  const int own_file = compressor_ ? -1 : file_.temporary_file_descriptor();
  // With the sequence's length known, every later record's place is known too: its header goes
  // there now and its lines as the first record's pass.
  mirrored_ = own_file >= 0 && header_texts.size() > 1;
  if (!mirrored_) return;
  std::vector<std::uint64_t> blocks;
  const std::uint64_t first_header_bytes = header_line_bytes(header_texts[0]);
  // For headers "a" and "b" and 70 residues, the first record takes 3 + 72 bytes, b's header goes
  // to 75, its lines to 78, and the file ends at 150.
  std::uint64_t at = first_header_bytes + expected_block_bytes_;
  for (std::size_t i = 1; i < header_texts.size(); ++i) {
    for_each_header_piece(header_texts[i], [&](std::string_view piece) {
      pwrite_all(own_file, piece.data(), piece.size(), at, output_path);
      at += piece.size();
    });
    blocks.push_back(at);
    at += expected_block_bytes_;
  }
  end_of_file_ = at;
  output_.mirror(own_file, first_header_bytes, expected_block_bytes_, std::move(blocks));
}

ResidueSink* RepeatedSequenceOutput::begin_record() {
  if (next_record_ == header_texts_.size()) return nullptr;
  if (next_record_ > 0 && mirrored_) {
    // The count stands at the end of the first record; this moves it to the end of the file.
    output_.count_written_elsewhere(end_of_file_ - output_.bytes_given());
    next_record_ = header_texts_.size();
    return nullptr;
  }
  for_each_header_piece(header_texts_[next_record_],
                        [&](std::string_view piece) { output_.append(piece); });
  block_offset_ = output_.bytes_given();
  // Later records carry the same residues, so counting them once is enough.
  return &lines_.emplace(output_, count_invisible_ && next_record_ == 0);
}

void RepeatedSequenceOutput::end_record() {
  lines_->finish();
  if (next_record_++ == 0) {
    const std::uint64_t block_bytes = output_.bytes_given() - block_offset_;
    written_.residues = lines_->residues();
    written_.invisible_residues = lines_->invisible_residues();
    // Mirrored bytes are placed by the flushed count, so the first record's lines must be out
    // before begin_record() moves it.
    output_.flush();
    // The later headers already stand where the announced length put them; another length would
    // leave gaps or overlaps.
    if (mirrored_ && block_bytes != expected_block_bytes_) {
      throw Error("cannot write " + in_quotes(path_) + ": the sequence came out " +
                  std::to_string(lines_->residues()) + " residues long, not " +
                  std::to_string(sequence_residues_));
    }
  }
  lines_.reset();
}

WrittenSequence RepeatedSequenceOutput::finish(OutputGroup& outputs) {
  output_.flush();
  if (compressor_) {
    compressor_->finish();
    written_.block_index = compressor_->block_index();
  }
  outputs.add(std::move(file_));
  return std::move(written_);
}

}  // namespace fasplice
