/*
 * Maps a BGZF file block by block and turns that map into index bytes, looking only at block
 * headers and trailers. list_bgzf_blocks hops through the file: starts_bgzf_block accepts a
 * header, block_size_from_extra tells how far to jump, and the block's last four bytes give its
 * uncompressed size. Running sums of both sizes become the offsets in the table, which format_gzi
 * then writes out.
 */
#include "base/source/bgzf_blocks.h"

#include <algorithm>

#include "base/io/error.h"
#include "base/io/posix_io.h"
#include "base/source/gzip_magic.h"

namespace fasplice {
namespace {

constexpr std::size_t kFixedHeaderBytes = 12;  // up to and including XLEN
constexpr std::size_t kTrailerBytes = 8;       // CRC32 and ISIZE
constexpr std::uint32_t kMaxBlockBytes = 1 << 16;

// Starts at the highest byte, so 1b 00 with a count of 2 gives 0x001b = 27. The result holds at
// most 4 bytes.
std::uint32_t little_endian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The block size from the "BC" subfield of the extra field, or 0 when there is none.
std::uint32_t block_size_from_extra(const unsigned char* extra, std::size_t extra_bytes) {
  std::size_t at = 0;
  while (at + 4 <= extra_bytes) {
    std::uint32_t subfield_bytes = little_endian(extra + at + 2, 2);
    // The last test matters when the extra field was clipped to the bytes read: the value itself
    // may lie beyond them.
    if (extra[at] == 'B' && extra[at + 1] == 'C' && subfield_bytes == 2 && at + 6 <= extra_bytes) {
      // The stored value is the block size minus one: 27 means 28 bytes. A size found is thus at
      // least 1, which leaves 0 free for "none".
      return little_endian(extra + at + 4, 2) + 1;
    }
    at += 4 + subfield_bytes;
  }
  return 0;
}

void append_little_endian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
}

}  // namespace

bool starts_bgzf_block(const unsigned char* header, std::size_t size) {
  // Method 8 is deflate, and flag bit 4 says that an extra field follows the fixed header.
  if (size < kFixedHeaderBytes || !starts_gzip_member(header, size) || header[2] != 8 ||
      (header[3] & 4) == 0) {
    return false;
  }
  std::size_t extra_bytes = little_endian(header + 10, 2);
  if (size < kFixedHeaderBytes + extra_bytes) extra_bytes = size - kFixedHeaderBytes;
  return block_size_from_extra(header + kFixedHeaderBytes, extra_bytes) != 0;
}

std::vector<BgzfBlock> list_bgzf_blocks(int fd, const std::string& path) {
  const std::uint64_t file_bytes = file_size(fd, path);
  std::vector<BgzfBlock> blocks;
  std::uint64_t offset = 0;
  std::uint64_t uncompressed_offset = 0;
  bool last_block_empty = false;
  unsigned char header[kFixedHeaderBytes + 256];
  while (offset < file_bytes) {
    auto damaged = [&](const char* what) {
      return Error(in_quotes(path) + " is not a valid BGZF file: " + what + " at byte " +
                   std::to_string(offset));
    };
    std::size_t got = pread_full(fd, reinterpret_cast<char*>(header), sizeof header, offset, path);
    if (!starts_bgzf_block(header, got)) throw damaged("no BGZF block header");
    std::size_t extra_bytes = little_endian(header + 10, 2);
    BgzfBlock block;
    block.compressed_offset = offset;
    block.compressed_bytes = block_size_from_extra(header + kFixedHeaderBytes,
                                                   std::min(extra_bytes, got - kFixedHeaderBytes));
    // Checks against the declared extra length, not the clipped one. BgzfSource::decompress
    // subtracts header and trailer from the block size, which must not wrap below zero; it also
    // makes `offset` advance by at least 20 each round.
    if (block.compressed_bytes < kFixedHeaderBytes + extra_bytes + kTrailerBytes) {
      throw damaged("a block too small for its header");
    }
    if (offset + block.compressed_bytes > file_bytes) throw damaged("a block cut short");
    unsigned char size_field[4];
    pread_full(fd, reinterpret_cast<char*>(size_field), 4, offset + block.compressed_bytes - 4,
               path);
    block.uncompressed_bytes = little_endian(size_field, 4);
    // BgzfSource decompresses into a cache of exactly this size.
    if (block.uncompressed_bytes > kMaxBlockBytes) throw damaged("a block larger than 64 KiB");
    block.uncompressed_offset = uncompressed_offset;
    uncompressed_offset += block.uncompressed_bytes;
    last_block_empty = block.uncompressed_bytes == 0;
    blocks.push_back(block);
    offset += block.compressed_bytes;
  }
  // A file of no bytes ends here too, since the loop never ran.
  if (!last_block_empty) {
    throw Error(in_quotes(path) + " is truncated: the BGZF end-of-file marker is missing");
  }
  return blocks;
}

std::string format_gzi(const std::vector<BgzfBlock>& blocks) {
  std::string entries;
  std::uint64_t count = 0;
  bool first = true;
  for (const BgzfBlock& block : blocks) {
    // Blocks of 100, 50 and 0 uncompressed bytes give one entry, for the second block: 8 + 16 = 24
    // bytes.
    if (block.uncompressed_bytes == 0) continue;
    if (!first) {
      append_little_endian(entries, block.compressed_offset);
      append_little_endian(entries, block.uncompressed_offset);
      ++count;
    }
    first = false;
  }
  std::string gzi;
  append_little_endian(gzi, count);
  return gzi + entries;
}

}  // namespace fasplice
