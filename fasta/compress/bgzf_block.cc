/*
 * Builds a BGZF block in place: the payload goes straight to its final position behind the header,
 * then header and trailer are written around it once its size is known.
 */
#include "fasta/compress/bgzf_block.h"

#include <cstdint>
#include <cstring>

namespace fasplice {
namespace {

// The gzip header as bgzip writes it (no time stamp, unknown OS), up to the BSIZE field.
constexpr unsigned char kHeaderBeforeBlockSize[16] = {0x1f, 0x8b, 8, 4, 0,   0,   0, 0,
                                                      0,    0xff, 6, 0, 'B', 'C', 2, 0};
constexpr std::size_t kHeaderBytes = sizeof kHeaderBeforeBlockSize + 2;
constexpr std::size_t kTrailerBytes = 8;  // CRC-32 and input size
// 65536 - 18 - 8 = 65510 bytes.
constexpr std::size_t kMaxDeflatedBytes = kMaxBgzfBlockBytes - kHeaderBytes - kTrailerBytes;
constexpr std::size_t kStoredBlockOverheadBytes = 5;
// 65280 + 5 = 65285, so a full input still fits when stored.
static_assert(kBgzfBlockInputBytes + kStoredBlockOverheadBytes <= kMaxDeflatedBytes);

void put_little_endian(unsigned char* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// One final stored DEFLATE block, which always fits.
std::size_t store(const char* input, std::size_t size, unsigned char* output) {
  output[0] = 1;  // BFINAL, type 00
  put_little_endian(output + 1, static_cast<std::uint32_t>(size), 2);
  // The size's complement, which a decoder checks against the size: 1 gives the bytes 01 00 fe ff.
  put_little_endian(output + 3, static_cast<std::uint32_t>(~size & 0xffff), 2);
  std::memcpy(output + kStoredBlockOverheadBytes, input, size);
  return size + kStoredBlockOverheadBytes;
}

}  // namespace

std::size_t compress_bgzf_block(BlockDeflater& deflater, const char* input, std::size_t size,
                                unsigned char* output) {
  unsigned char* deflated = output + kHeaderBytes;
  std::size_t deflated_bytes = deflater.deflate(input, size, deflated, kMaxDeflatedBytes);
  // Zero means that the result did not fit; store() then writes over the same place.
  if (deflated_bytes == 0) deflated_bytes = store(input, size, deflated);
  const std::size_t block_bytes = kHeaderBytes + deflated_bytes + kTrailerBytes;

  std::memcpy(output, kHeaderBeforeBlockSize, sizeof kHeaderBeforeBlockSize);
  // BSIZE is the block size less one, so 65536 fits 16 bits as 65535.
  put_little_endian(output + sizeof kHeaderBeforeBlockSize,
                    static_cast<std::uint32_t>(block_bytes - 1), 2);
  unsigned char* trailer = deflated + deflated_bytes;
  // Checksum and size describe the uncompressed input, whichever form was chosen.
  put_little_endian(trailer, deflater.crc32(input, size), 4);
  put_little_endian(trailer + 4, static_cast<std::uint32_t>(size), 4);
  return block_bytes;
}

}  // namespace fasplice
