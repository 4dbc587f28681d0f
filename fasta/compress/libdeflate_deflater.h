#pragma once

#include <memory>

#include "fasta/compress/block_deflater.h"

namespace fasplice {

// Compression levels of libdeflate, the library that BGZF output is compressed with (chosen by
// bench/compression_benchmark.sh against zlib and ISA-L).
inline constexpr int kMinCompressionLevel = 0;  // stored blocks, no compression
inline constexpr int kMaxCompressionLevel = 12;
// The lowest level whose output stays within 1.5 % of bgzip's default level on upper-case and on
// soft-masked genomes alike (levels 3 to 5 are 4 to 7 % larger on soft-masked ones), at 0.3 to
// 0.6 times bgzip's time.
inline constexpr int kDefaultCompressionLevel = 6;

// A deflater at `level` (kMinCompressionLevel to kMaxCompressionLevel). Throws Error for a level
// outside that range and std::bad_alloc when libdeflate cannot allocate its state.
std::unique_ptr<BlockDeflater> make_libdeflate_deflater(int level);

}  // namespace fasplice
