/*
 * Wraps one libdeflate compressor as a BlockDeflater. The factory checks the level, and the object
 * it returns reuses its compressor for every block.
 */
#include "fasta/compress/libdeflate_deflater.h"

#include <libdeflate.h>

#include <new>
#include <string>

#include "base/io/error.h"

namespace fasplice {
namespace {

class LibdeflateDeflater : public BlockDeflater {
 public:
  explicit LibdeflateDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  ~LibdeflateDeflater() override { libdeflate_free_compressor(compressor_); }
  // The object owns a raw pointer, so a copy would free the same compressor twice.
  LibdeflateDeflater(const LibdeflateDeflater&) = delete;
  LibdeflateDeflater& operator=(const LibdeflateDeflater&) = delete;

  std::size_t deflate(const char* input, std::size_t size, unsigned char* output,
                      std::size_t capacity) override {
    // libdeflate returns 0 when the result does not fit in `capacity`; the caller gets that 0
    // unchanged.
    return libdeflate_deflate_compress(compressor_, input, size, output, capacity);
  }

  std::uint32_t crc32(const char* data, std::size_t size) override {
    return libdeflate_crc32(0, data, size);
  }

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace

std::unique_ptr<BlockDeflater> make_libdeflate_deflater(int level) {
  // Checked before the constructor, which would report libdeflate's null for a bad level as
  // std::bad_alloc.
  if (level < kMinCompressionLevel || level > kMaxCompressionLevel) {
    throw Error("compression level " + std::to_string(level) + " is not in " +
                std::to_string(kMinCompressionLevel) + " to " +
                std::to_string(kMaxCompressionLevel));
  }
  return std::make_unique<LibdeflateDeflater>(level);
}

}  // namespace fasplice
