/*
 * Packs numbers into chunks that double in size, and reads them back. Both append and read pass
 * their position through fitting, so writer and reader skip to the next chunk at the same points
 * without any marker stored.
 */
#include "edit/delta_blocks.h"

namespace fasplice {
namespace {

// The most bytes a number takes, 7 bits a byte.
constexpr std::size_t kMaxBytes = 10;

}  // namespace

std::uint32_t VarintChunks::size_of_chunk(std::size_t chunk) {
  constexpr std::size_t kFirst = 64, kLargest = 64 * 1024;
  // From chunk 10 on, 64 << 10 already equals the cap; testing first keeps the shift in range.
  return static_cast<std::uint32_t>(chunk >= 10 ? kLargest : std::min(kLargest, kFirst << chunk));
}

ChunkPlace VarintChunks::fitting(ChunkPlace place, std::size_t count) {
  // Reserves the worst case, since a reader cannot know the encoded size beforehand. Four numbers
  // need 40 bytes, so even the 64-byte first chunk holds a group.
  if (size_of_chunk(place.chunk) - place.offset < count * kMaxBytes) return {place.chunk + 1, 0};
  return place;
}

ChunkPlace VarintChunks::append(const std::uint64_t* numbers, std::size_t count) {
  const ChunkPlace place = fitting(end_, count);
  if (place.chunk == chunks_.size()) {
    chunks_.push_back(
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size_of_chunk(place.chunk)]));
  }
  std::uint8_t* const start = chunks_[place.chunk].get() + place.offset;
  std::uint8_t* out = start;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t number = numbers[i];
    // Low bits go first: 300 becomes 0xAC, 0x02.
    for (; number >= 0x80; number >>= 7) *out++ = static_cast<std::uint8_t>(number | 0x80);
    *out++ = static_cast<std::uint8_t>(number);
  }
  end_ = {place.chunk, place.offset + static_cast<std::uint32_t>(out - start)};
  return place;
}

void VarintChunks::read(ChunkPlace& place, std::uint64_t* numbers, std::size_t count) const {
  place = fitting(place, count);
  const std::uint8_t* const start = chunks_[place.chunk].get() + place.offset;
  const std::uint8_t* in = start;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t number = 0;
    unsigned shift = 0;
    for (; *in & 0x80; shift += 7) number |= std::uint64_t{*in++ & 0x7fu} << shift;
    numbers[i] = number | std::uint64_t{*in++} << shift;
  }
  place.offset += static_cast<std::uint32_t>(in - start);
}

}  // namespace fasplice
