#include "annotate/output_buffer.h"

#include <bit>
#include <cstring>
#include <string>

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

OutputBuffer::OutputBuffer(ReplacingFile& file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kCapacityBytes)) {}

void OutputBuffer::append_large(std::string_view bytes) {
  flush();
  if (bytes.size() >= kCapacityBytes / 2) {
    file_.write(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  size_ = bytes.size();
}

void OutputBuffer::append_number(std::uint64_t number) {
  constexpr std::size_t kMostDigits = 20;
  constexpr std::uint64_t kHundredMillion = 100000000;
  if (kCapacityBytes - size_ < kMostDigits + 8) flush();
  char* const out = buffer_.get() + size_;
  if (number < kHundredMillion) {
    size_ += put_digits(static_cast<std::uint32_t>(number), out);
  } else if (number < kHundredMillion * kHundredMillion) {
    const std::size_t high = put_digits(static_cast<std::uint32_t>(number / kHundredMillion), out);
    const std::uint64_t low =
        eight_ascii_digits(static_cast<std::uint32_t>(number % kHundredMillion));
    std::memcpy(out + high, &low, 8);
    size_ += high + 8;
  } else {
    const std::string digits = std::to_string(number);
    std::memcpy(out, digits.data(), digits.size());
    size_ += digits.size();
  }
}

void OutputBuffer::flush() {
  if (size_ > 0) file_.write(buffer_.get(), size_);
  size_ = 0;
}

}  // namespace fasplice
