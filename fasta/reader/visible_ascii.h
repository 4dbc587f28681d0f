#pragma once

#include <cstddef>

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

}  // namespace fasplice
