/*
 * Cuts written bytes into fixed-size inputs, compresses each into a BGZF block and gathers the
 * blocks in an output buffer that is flushed to the file. With one thread a block is compressed
 * directly into that buffer; with several it goes through the pool and comes back in order through
 * sink_. Both ways end in add_block, which keeps the offsets and the index, so the index does not
 * depend on the thread count.
 */
#include "fasta/compress/bgzf_writer.h"

#include <algorithm>
#include <cstring>

#include "base/io/error.h"
#include "fasta/compress/bgzf_block.h"
#include "fasta/compress/block_compression_pool.h"

namespace fasplice {
namespace {

void append_little_endian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
}

}  // namespace

BgzfWriter::BgzfWriter(ReplacingFile& file, int level, unsigned threads)
    : BgzfWriter(
          file, [level] { return make_libdeflate_deflater(level); }, threads) {}

BgzfWriter::BgzfWriter(ReplacingFile& file, const DeflaterFactory& make_deflater, unsigned threads)
    : file_(file), output_(std::make_unique_for_overwrite<unsigned char[]>(kOutputBufferBytes)) {
  // The pool calls this on the writing thread, from input_buffer() or drain(), so the output state
  // needs no lock.
  sink_ = [this](const unsigned char* block, std::size_t block_bytes, std::size_t input_bytes) {
    reserve_output(block_bytes);
    std::memcpy(output_.get() + output_bytes_, block, block_bytes);
    add_block(block_bytes, input_bytes);
  };
  if (threads > 1) {
    pool_ = std::make_unique<BlockCompressionPool>(make_deflater, threads);
    block_ = pool_->input_buffer(sink_);
  } else {
    deflater_ = make_deflater();
    own_block_ = std::make_unique_for_overwrite<char[]>(kBgzfBlockInputBytes);
    block_ = own_block_.get();
  }
}

BgzfWriter::~BgzfWriter() = default;

void BgzfWriter::write(const char* data, std::size_t size) {
  while (size > 0) {
    // One thread, whole blocks: compressed from the caller's bytes, without a copy.
    if (!pool_ && block_bytes_ == 0 && size >= kBgzfBlockInputBytes) {
      // The compressed size is not known yet, so room for the largest block is needed.
      reserve_output(kMaxBgzfBlockBytes);
      unsigned char* block = output_.get() + output_bytes_;
      add_block(compress_bgzf_block(*deflater_, data, kBgzfBlockInputBytes, block),
                kBgzfBlockInputBytes);
      data += kBgzfBlockInputBytes;
      size -= kBgzfBlockInputBytes;
      continue;
    }
    const std::size_t taken = std::min(size, kBgzfBlockInputBytes - block_bytes_);
    std::memcpy(block_ + block_bytes_, data, taken);
    block_bytes_ += taken;
    data += taken;
    size -= taken;
    if (block_bytes_ == kBgzfBlockInputBytes) compress_pending_block();
  }
}

void BgzfWriter::compress_pending_block() {
  if (pool_) {
    pool_->submit(block_bytes_);
    // With a full ring this first passes the oldest block to sink_, so a file error can surface
    // here.
    block_ = pool_->input_buffer(sink_);
  } else {
    reserve_output(kMaxBgzfBlockBytes);
    unsigned char* block = output_.get() + output_bytes_;
    add_block(compress_bgzf_block(*deflater_, block_, block_bytes_, block), block_bytes_);
  }
  block_bytes_ = 0;
}

void BgzfWriter::add_block(std::size_t block_bytes, std::size_t input_bytes) {
  // Offsets are taken before they advance, so they mark this block's start. If the first block
  // turned 65280 bytes into 20000, the second adds (20000, 65280); the first adds nothing.
  if (compressed_offset_ > 0) {
    append_little_endian(index_pairs_, compressed_offset_);
    append_little_endian(index_pairs_, uncompressed_offset_);
    ++index_entries_;
  }
  output_bytes_ += block_bytes;
  compressed_offset_ += block_bytes;
  uncompressed_offset_ += input_bytes;
}

void BgzfWriter::reserve_output(std::size_t bytes) {
  if (kOutputBufferBytes - output_bytes_ < bytes) flush_output();
}

void BgzfWriter::flush_output() {
  file_.write(reinterpret_cast<const char*>(output_.get()), output_bytes_);
  output_bytes_ = 0;
}

void BgzfWriter::finish() {
  if (finished_) throw Error("BGZF output finished twice");
  // Set before the work, so a finish() that threw cannot be repeated.
  finished_ = true;
  if (block_bytes_ > 0) compress_pending_block();
  // Blocks still in the pool must come before the end-of-file block.
  if (pool_) pool_->drain(sink_);
  reserve_output(sizeof kBgzfEndOfFileBlock);
  // Bypasses add_block, so the end-of-file block gets no index entry.
  std::memcpy(output_.get() + output_bytes_, kBgzfEndOfFileBlock, sizeof kBgzfEndOfFileBlock);
  output_bytes_ += sizeof kBgzfEndOfFileBlock;
  flush_output();
}

std::string BgzfWriter::block_index() const {
  std::string index;
  append_little_endian(index, index_entries_);
  return index + index_pairs_;
}

}  // namespace fasplice
