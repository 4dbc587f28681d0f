#pragma once

#include <cstddef>

#include "fasta/compress/block_deflater.h"

namespace fasplice {

// Input bytes of every BGZF block but the last, as bgzip writes them, so that block offsets (and
// with them `.gzi` files) agree with those of files that bgzip compresses.
inline constexpr std::size_t kBgzfBlockInputBytes = 65280;
// Largest BGZF block, header and trailer included: its size must fit the 16-bit BSIZE field.
inline constexpr std::size_t kMaxBgzfBlockBytes = 65536;

// The empty block that ends every BGZF file.
inline constexpr unsigned char kBgzfEndOfFileBlock[28] = {
    0x1f, 0x8b, 8,    4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
    2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0,    0, 0, 0,   0};

// Writes one BGZF block (a gzip member whose extra field holds the block size, with CRC-32 and
// input size) holding the `size` bytes at `input`, at most kBgzfBlockInputBytes, to `output`,
// which has room for kMaxBgzfBlockBytes. Returns the size of the block. Input whose deflated form
// does not fit into the block is stored uncompressed.
std::size_t compress_bgzf_block(BlockDeflater& deflater, const char* input, std::size_t size,
                                unsigned char* output);

}  // namespace fasplice
