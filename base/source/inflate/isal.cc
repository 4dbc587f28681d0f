/*
 * Inflates through ISA-L, either a raw DEFLATE block in one call or a gzip member in pieces. A
 * GzipInflater keeps the library's state between calls of inflate(), so each call goes on where
 * the last one stopped, and reset() must come before the next member.
 */
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "base/source/inflate.h"

namespace fasplice {

bool inflate_exactly(const unsigned char* input, std::size_t input_size, char* output,
                     std::size_t output_size) {
  inflate_state state;
  isal_inflate_init(&state);
  state.next_in = const_cast<std::uint8_t*>(input);
  state.avail_in = static_cast<std::uint32_t>(input_size);
  state.next_out = reinterpret_cast<std::uint8_t*>(output);
  state.avail_out = static_cast<std::uint32_t>(output_size);
  // Decoding can succeed and still leave room, so the output must also be full.
  return isal_inflate_stateless(&state) == ISAL_DECOMP_OK && state.avail_out == 0;
}

std::uint32_t gzip_crc32(const char* data, std::size_t size) {
  return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), size);
}

struct GzipInflater::State {
  inflate_state isal;
};

GzipInflater::GzipInflater() : state_(std::make_unique<State>()) { reset(); }

GzipInflater::~GzipInflater() = default;

void GzipInflater::reset() {
  isal_inflate_init(&state_->isal);
  // Comes after the init, which sets raw DEFLATE; this makes the library read the gzip header and
  // check the trailer.
  state_->isal.crc_flag = ISAL_GZIP;
}

GzipInflater::Status GzipInflater::inflate(const unsigned char* input, std::size_t input_size,
                                           std::size_t& consumed, char* output,
                                           std::size_t output_size, std::size_t& produced) {
  inflate_state& state = state_->isal;
  state.next_in = const_cast<std::uint8_t*>(input);
  state.avail_in = static_cast<std::uint32_t>(input_size);
  state.next_out = reinterpret_cast<std::uint8_t*>(output);
  // Capped to fit the 32-bit field: with 5 GiB of room one call writes at most 1 GiB, and
  // `produced` tells the caller so.
  state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(output_size, 1u << 30));
  int result = isal_inflate(&state);
  consumed = input_size - state.avail_in;
  produced = reinterpret_cast<char*>(state.next_out) - output;
  // Positive results, such as input running out, are not errors.
  if (result < 0) return Status::kCorrupt;
  return state.block_state == ISAL_BLOCK_FINISH ? Status::kMemberEnd : Status::kOk;
}

}  // namespace fasplice
