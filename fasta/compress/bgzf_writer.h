#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/io/byte_sink.h"
#include "base/io/replacing_file.h"
#include "fasta/compress/block_deflater.h"
#include "fasta/compress/libdeflate_deflater.h"

namespace fasplice {

class BlockCompressionPool;

// Compresses the bytes written to it into BGZF and writes them to `file`: gzip members of
// kBgzfBlockInputBytes of input each (the last one shorter), each with the BGZF extra field,
// CRC-32 and input size, then the empty end-of-file block at finish(). zcat, gzip, bgzip and
// samtools read the result; block boundaries fall where bgzip puts them.
//
// Compressed blocks reach `file` in writes of up to kOutputBufferBytes; write errors are those of
// `file` (an Error naming its path). Committing `file` is the caller's task, after finish().
// With `threads` > 1, blocks are compressed on that many worker threads while the caller goes on
// writing; the output is the same bytes as with one thread.
class BgzfWriter final : public ByteSink {
 public:
  static constexpr std::size_t kOutputBufferBytes = std::size_t{1} << 20;

  // libdeflate at `level` (kMinCompressionLevel to kMaxCompressionLevel; an Error otherwise).
  explicit BgzfWriter(ReplacingFile& file, int level = kDefaultCompressionLevel,
                      unsigned threads = 1);
  // Deflaters from `make_deflater`, one per compressing thread.
  BgzfWriter(ReplacingFile& file, const DeflaterFactory& make_deflater, unsigned threads = 1);
  ~BgzfWriter();
  BgzfWriter(const BgzfWriter&) = delete;
  BgzfWriter& operator=(const BgzfWriter&) = delete;

  // Adds `size` bytes to the output; any sizes, buffered into whole blocks. Not after finish().
  void write(const char* data, std::size_t size) override;
  // Writes the last, partial block and the end-of-file block. Call once.
  void finish();

  // The `.gzi` block index of the blocks written so far, as samtools writes it for the finished
  // file: a little-endian uint64 count, then a (compressed offset, uncompressed offset) pair of
  // uint64 for every block but the first.
  std::string block_index() const;

 private:
  void compress_pending_block();
  // Takes into the output and the index the block just put at the end of the output buffer.
  void add_block(std::size_t block_bytes, std::size_t input_bytes);
  void reserve_output(std::size_t bytes);
  void flush_output();

  ReplacingFile& file_;
  // One thread: the caller's deflater and block buffer. Several: the pool's ring of buffers.
  std::unique_ptr<BlockDeflater> deflater_;
  std::unique_ptr<char[]> own_block_;
  std::unique_ptr<BlockCompressionPool> pool_;
  // Takes a block compressed by the pool: block, its bytes, its input bytes.
  std::function<void(const unsigned char*, std::size_t, std::size_t)> sink_;

  char* block_ = nullptr;  // the block being filled
  std::size_t block_bytes_ = 0;
  std::unique_ptr<unsigned char[]> output_;
  std::size_t output_bytes_ = 0;

  std::uint64_t compressed_offset_ = 0;    // of the next block
  std::uint64_t uncompressed_offset_ = 0;  // of the next block
  std::uint64_t index_entries_ = 0;
  std::string index_pairs_;
  bool finished_ = false;
};

}  // namespace fasplice
