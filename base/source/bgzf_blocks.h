#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fasplice {

// One block of a BGZF file: a gzip member of at most 64 KiB that carries its own size.
struct BgzfBlock {
  std::uint64_t compressed_offset = 0;
  std::uint32_t compressed_bytes = 0;
  std::uint64_t uncompressed_offset = 0;
  std::uint32_t uncompressed_bytes = 0;
};

// True when `header` (at least the first 18 bytes of a file) opens a BGZF block.
bool starts_bgzf_block(const unsigned char* header, std::size_t size);

// Lists the blocks of an open BGZF file from their headers and trailers, without decompressing.
// Throws Error naming `path` when a block is damaged or cut short, or when the end-of-file marker
// block is missing (a file cut at a block boundary).
std::vector<BgzfBlock> list_bgzf_blocks(int fd, const std::string& path);

// The `.gzi` block index that samtools writes for these blocks: the number of entries, then one
// (compressed offset, uncompressed offset) pair for every non-empty block but the first, all
// little-endian unsigned 64-bit.
std::string format_gzi(const std::vector<BgzfBlock>& blocks);

}  // namespace fasplice
