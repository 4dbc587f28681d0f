#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fasplice {

// True when `bytes` could open a gzip member (and so a BGZF block): they match its two magic
// bytes as far as they go, so that a lone first byte at the end of a file reads as a member cut
// short. False for no bytes.
inline bool starts_gzip_member(const unsigned char* bytes, std::size_t size) {
  constexpr unsigned char kMagic[] = {0x1f, 0x8b};
  return size > 0 && std::memcmp(bytes, kMagic, std::min(size, sizeof kMagic)) == 0;
}

}  // namespace fasplice
