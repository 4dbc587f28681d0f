#pragma once

#include <memory>
#include <vector>

#include "base/io/posix_io.h"
#include "base/source/bgzf_blocks.h"
#include "base/source/byte_source.h"

namespace fasplice {

// A BGZF file read at any uncompressed offset: the block holding an offset is found in the block
// table and decompressed (each block's CRC checked); whole blocks go straight to the caller's
// buffer, parts of blocks through a one-block cache.
class BgzfSource : public ByteSource {
 public:
  // `blocks` as list_bgzf_blocks gives them for `file`.
  BgzfSource(std::string path, FileDescriptor file, std::vector<BgzfBlock> blocks);

  const std::string& path() const override { return path_; }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override;
  std::uint64_t size() override { return uncompressed_bytes_; }
  int file_descriptor() const override { return file_.get(); }

  std::string block_index() const override { return format_gzi(blocks_); }

 private:
  std::size_t block_holding(std::uint64_t offset) const;
  void decompress(std::size_t block, char* destination);
  const unsigned char* compressed_bytes(const BgzfBlock& block);

  std::string path_;
  FileDescriptor file_;
  std::vector<BgzfBlock> blocks_;
  std::uint64_t uncompressed_bytes_ = 0;
  // Compressed bytes are read ahead in large pieces.
  const std::size_t read_ahead_bytes_;
  std::unique_ptr<unsigned char[]> compressed_;
  std::uint64_t compressed_offset_ = 0;
  std::size_t compressed_size_ = 0;
  std::unique_ptr<char[]> cached_block_;
  std::size_t cached_block_index_ = SIZE_MAX;
};

}  // namespace fasplice
