#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fasplice {

// Number of bytes outside visible ASCII (0x21 to 0x7E). A plain loop, which the compiler
// vectorises; it runs over every byte of a file during a scan.
inline std::size_t count_invisible(const char* bytes, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    count += static_cast<unsigned char>(bytes[i] - 0x21) > 0x7E - 0x21;
  }
  return count;
}

// Number of bytes equal to `wanted`, counted in pieces small enough for a 32-bit total, which the
// compiler vectorises.
inline std::size_t count_byte(const char* bytes, std::size_t size, char wanted) {
  constexpr std::size_t kPiece = 1 << 16;
  std::size_t total = 0;
  while (size > 0) {
    const std::size_t piece = std::min(size, kPiece);
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < piece; ++i) count += bytes[i] == wanted;
    total += count;
    bytes += piece;
    size -= piece;
  }
  return total;
}

}  // namespace fasplice
