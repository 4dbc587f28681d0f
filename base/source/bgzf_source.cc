/*
 * Serves reads at uncompressed offsets by turning them into block lookups. read_at splits a
 * request at block borders, block_holding finds each block, decompress inflates and checks it, and
 * compressed_bytes supplies its input from a read-ahead window. The window and the one-block cache
 * are rewritten by reads, so calls on one object must not overlap.
 */
#include "base/source/bgzf_source.h"

#include <algorithm>
#include <cstring>

#include "base/io/error.h"
#include "base/source/inflate.h"

namespace fasplice {
namespace {

constexpr std::size_t kReadAheadBytes = 1 << 20;
constexpr std::size_t kMaxBlockBytes = 1 << 16;
constexpr std::size_t kFixedHeaderBytes = 12;
constexpr std::size_t kTrailerBytes = 8;

std::uint32_t little_endian_32(const unsigned char* bytes) {
  // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

// The initializers use path_ and file_, not the moved-from parameters, so these members must stay
// declared before read_ahead_bytes_, and that before compressed_. A listed block lies inside the
// file and is at most 64 KiB, so it fits the read-ahead buffer whatever the file's size.
BgzfSource::BgzfSource(std::string path, FileDescriptor file, std::vector<BgzfBlock> blocks)
    : path_(std::move(path)),
      file_(std::move(file)),
      blocks_(std::move(blocks)),
      // A small file gets a small read-ahead: fresh memory costs a page fault a page.
      read_ahead_bytes_(
          std::clamp<std::uint64_t>(file_size(file_.get(), path_), 4096, kReadAheadBytes)),
      compressed_(std::make_unique_for_overwrite<unsigned char[]>(read_ahead_bytes_)),
      cached_block_(std::make_unique_for_overwrite<char[]>(kMaxBlockBytes)) {
  if (!blocks_.empty()) {
    uncompressed_bytes_ = blocks_.back().uncompressed_offset + blocks_.back().uncompressed_bytes;
  }
}

// Needs an offset below uncompressed_bytes_. The first block starts at 0, so the search never
// stops at begin() and the subtraction cannot wrap. With blocks starting at 0, 100 and 100, offset
// 100 gives index 2.
std::size_t BgzfSource::block_holding(std::uint64_t offset) const {
  // The last block that starts at or before `offset`; for an offset inside the file it is never
  // an empty block, since an empty block shares its offset with the block after it.
  auto after = std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                                [](std::uint64_t value, const BgzfBlock& block) {
                                  return value < block.uncompressed_offset;
                                });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

// The pointer returned stays good only until the next call, which may refill the buffer.
const unsigned char* BgzfSource::compressed_bytes(const BgzfBlock& block) {
  if (block.compressed_offset < compressed_offset_ ||
      block.compressed_offset + block.compressed_bytes > compressed_offset_ + compressed_size_) {
    // The window starts at the block asked for, so blocks read in order after it are mostly served
    // without another read.
    compressed_offset_ = block.compressed_offset;
    compressed_size_ = pread_full(file_.get(), reinterpret_cast<char*>(compressed_.get()),
                                  read_ahead_bytes_, compressed_offset_, path_);
    if (compressed_size_ < block.compressed_bytes) {
      throw Error(in_quotes(path_) + " changed while it was being read");
    }
  }
  return compressed_.get() + (block.compressed_offset - compressed_offset_);
}

void BgzfSource::decompress(std::size_t index, char* destination) {
  const BgzfBlock& block = blocks_[index];
  const unsigned char* bytes = compressed_bytes(block);
  // Bytes 10 and 11 hold the length of the extra field, which the compressed data follows.
  std::size_t header_bytes = kFixedHeaderBytes + (bytes[10] | bytes[11] << 8);
  const unsigned char* trailer = bytes + block.compressed_bytes - kTrailerBytes;
  if (!inflate_exactly(bytes + header_bytes, block.compressed_bytes - header_bytes - kTrailerBytes,
                       destination, block.uncompressed_bytes) ||
      gzip_crc32(destination, block.uncompressed_bytes) != little_endian_32(trailer)) {
    throw Error(in_quotes(path_) + " is corrupt: the BGZF block at byte " +
                std::to_string(block.compressed_offset) + " does not decompress");
  }
}

std::size_t BgzfSource::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size && offset + done < uncompressed_bytes_) {
    std::uint64_t position = offset + done;
    std::size_t index = block_holding(position);
    const BgzfBlock& block = blocks_[index];
    std::size_t within = position - block.uncompressed_offset;
    // For two blocks of 100 bytes, a read of 150 at offset 50 takes 50 bytes through the cache,
    // then the whole second block directly. `count` is never 0 here, so the loop advances.
    std::size_t count = std::min<std::size_t>(block.uncompressed_bytes - within, size - done);
    if (within == 0 && count == block.uncompressed_bytes) {
      decompress(index, buffer + done);
    } else {
      if (cached_block_index_ != index) {
        cached_block_index_ = SIZE_MAX;  // a failed decompression leaves no half-filled cache
        decompress(index, cached_block_.get());
        cached_block_index_ = index;
      }
      std::memcpy(buffer + done, cached_block_.get() + within, count);
    }
    done += count;
  }
  return done;
}

}  // namespace fasplice
