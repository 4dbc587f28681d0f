/*
 * Inflates through zlib: a whole raw DEFLATE block with a stream made and ended in one call, or a
 * gzip member in pieces with a stream that a GzipInflater holds from constructor to destructor.
 * Calls of inflate() carry on from one another until the member ends; reset() then readies the
 * same stream for another.
 */
#include <zlib.h>

#include <algorithm>

#include "base/source/inflate.h"

namespace fasplice {
namespace {

// A negative window size tells zlib to expect no header or trailer; 15 means a 32 KiB window.
constexpr int kRawDeflate = -15;
constexpr int kGzipOnly = 15 + 16;

}  // namespace

bool inflate_exactly(const unsigned char* input, std::size_t input_size, char* output,
                     std::size_t output_size) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawDeflate) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(input_size);
  stream.next_out = reinterpret_cast<Bytef*>(output);
  stream.avail_out = static_cast<uInt>(output_size);
  // A block that ends 20 bytes short leaves avail_out at 20 and fails, as does one that needs more
  // room.
  bool whole = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_out == 0;
  inflateEnd(&stream);
  return whole;
}

std::uint32_t gzip_crc32(const char* data, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

struct GzipInflater::State {
  // Zeroed, so that zlib uses its own allocator.
  z_stream zlib{};
};

GzipInflater::GzipInflater() : state_(std::make_unique<State>()) {
  if (inflateInit2(&state_->zlib, kGzipOnly) != Z_OK) throw std::bad_alloc();
}

GzipInflater::~GzipInflater() { inflateEnd(&state_->zlib); }

void GzipInflater::reset() { inflateReset(&state_->zlib); }

GzipInflater::Status GzipInflater::inflate(const unsigned char* input, std::size_t input_size,
                                           std::size_t& consumed, char* output,
                                           std::size_t output_size, std::size_t& produced) {
  z_stream& stream = state_->zlib;
  stream.next_in = const_cast<Bytef*>(input);
  // Input beyond 1 GiB waits: `consumed` then falls short of `input_size`, and the caller passes
  // the rest again.
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(input_size, 1u << 30));
  stream.next_out = reinterpret_cast<Bytef*>(output);
  stream.avail_out = static_cast<uInt>(std::min<std::size_t>(output_size, 1u << 30));
  int result = ::inflate(&stream, Z_NO_FLUSH);
  consumed = reinterpret_cast<const unsigned char*>(stream.next_in) - input;
  produced = reinterpret_cast<char*>(stream.next_out) - output;
  if (result == Z_STREAM_END) return Status::kMemberEnd;
  // Z_BUF_ERROR means only that no progress was possible, for want of input or room.
  if (result == Z_OK || result == Z_BUF_ERROR) return Status::kOk;
  return Status::kCorrupt;
}

}  // namespace fasplice
