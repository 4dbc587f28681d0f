#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace fasplice {

// Raw DEFLATE compression of independent blocks, as BGZF needs: no state is carried from one call
// to the next. One object serves one thread at a time.
class BlockDeflater {
 public:
  virtual ~BlockDeflater() = default;

  // Compresses the `size` input bytes into at most `capacity` bytes at `output` and returns the
  // compressed size, or 0 when the result does not fit in `capacity`.
  virtual std::size_t deflate(const char* input, std::size_t size, unsigned char* output,
                              std::size_t capacity) = 0;

  // The CRC-32 that gzip stores, of `size` bytes.
  virtual std::uint32_t crc32(const char* data, std::size_t size) = 0;
};

// Makes one deflater for each thread that compresses.
using DeflaterFactory = std::function<std::unique_ptr<BlockDeflater>()>;

}  // namespace fasplice
