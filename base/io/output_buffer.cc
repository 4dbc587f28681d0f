#include "base/io/output_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "base/io/posix_io.h"

namespace fasplice {
namespace {

static_assert(std::endian::native == std::endian::little);

// The eight decimal digits of `number` (below 10^8, with leading '0's) as ASCII, the first digit
// in the lowest byte: four divisions at once in the lanes of one word instead of eight in a row.
std::uint64_t eight_ascii_digits(std::uint32_t number) {
  // Two 4-digit halves in 32-bit lanes, the high half in the low lane.
  std::uint64_t lanes = (number / 10000) | (std::uint64_t{number % 10000} << 32);
  // Each into two 2-digit pairs in 16-bit lanes: x / 100 == (x * 5243) >> 19 for x < 43699.
  std::uint64_t hundreds = ((lanes * 5243) >> 19) & 0x0000007F0000007FULL;
  lanes = hundreds | ((lanes - hundreds * 100) << 16);
  // Each pair into two digits in bytes: x / 10 == (x * 103) >> 10 for x < 179.
  const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
  lanes = tens | ((lanes - tens * 10) << 8);
  return lanes | 0x3030303030303030ULL;
}

// Writes the digits of `number` (below 10^8) at `out`, which must have room for eight bytes, and
// returns how many.
std::size_t put_digits(std::uint32_t number, char* out) {
  const std::uint64_t digits = eight_ascii_digits(number);
  // The leading '0's are the low bytes below the first other digit; a 0 keeps its last one.
  const std::uint64_t not_zero = (digits ^ 0x3030303030303030ULL) | (std::uint64_t{1} << 56);
  const auto leading = static_cast<unsigned>(std::countr_zero(not_zero)) / 8;
  const std::uint64_t shifted = digits >> (8 * leading);
  std::memcpy(out, &shifted, 8);
  return 8 - leading;
}

}  // namespace

void OutputBuffer::append_past_end(std::string_view bytes) {
  flush();
  if (bytes.size() >= largest_bytes_ / 2) {
    pass_on(bytes.data(), bytes.size());
    return;
  }
  grow(bytes.size());
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void OutputBuffer::make_room(std::size_t size) {
  flush();
  grow(size);
}

void OutputBuffer::append_number(std::uint64_t number) {
  constexpr std::size_t kMostDigits = 20;
  constexpr std::uint64_t kHundredMillion = 100000000;
  // Eight digits are stored at once, also where fewer are kept.
  char* const out = room_for(kMostDigits + 8);
  if (number < kHundredMillion) {
    used_ += put_digits(static_cast<std::uint32_t>(number), out);
  } else if (number < kHundredMillion * kHundredMillion) {
    const std::size_t high = put_digits(static_cast<std::uint32_t>(number / kHundredMillion), out);
    const std::uint64_t low =
        eight_ascii_digits(static_cast<std::uint32_t>(number % kHundredMillion));
    std::memcpy(out + high, &low, 8);
    used_ += high + 8;
  } else {
    const std::string digits = std::to_string(number);
    std::memcpy(out, digits.data(), digits.size());
    used_ += digits.size();
  }
}

void OutputBuffer::flush() {
  pass_on(buffer_.get(), used_);
  used_ = 0;
}

void OutputBuffer::mirror(int fd, std::uint64_t begin, std::uint64_t size,
                          std::vector<std::uint64_t> copies) {
  mirror_fd_ = fd;
  mirror_begin_ = begin;
  mirror_end_ = begin + size;
  mirror_copies_ = std::move(copies);
}

void OutputBuffer::pass_on(const char* bytes, std::size_t size) {
  if (size == 0) return;
  if (compressor_ != nullptr) {
    compressor_->write(bytes, size);
  } else {
    file_.write(bytes, size);
    if (!mirror_copies_.empty()) write_mirrored(bytes, size);
  }
  flushed_ += size;
}

void OutputBuffer::write_mirrored(const char* bytes, std::size_t size) {
  const std::uint64_t begin = std::max(flushed_, mirror_begin_);
  const std::uint64_t end = std::min(flushed_ + size, mirror_end_);
  if (begin >= end) return;
  for (std::uint64_t copy : mirror_copies_) {
    pwrite_all(mirror_fd_, bytes + (begin - flushed_), end - begin, copy + (begin - mirror_begin_),
               file_.path());
  }
}

// After a flush: a buffer that starts small (a small output never pays for a large one) and
// grows fourfold at each flush up to largest_bytes_ (further only for a larger room_for()).
void OutputBuffer::grow(std::size_t needed) {
  constexpr std::size_t kFirstBytes = std::size_t{64} << 10;
  if (capacity_ >= largest_bytes_ && needed <= capacity_) return;
  const std::size_t capacity =
      std::max(needed, capacity_ == 0 ? std::min(kFirstBytes, largest_bytes_)
                                      : std::min(largest_bytes_, capacity_ * 4));
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
  capacity_ = capacity;
}

}  // namespace fasplice
