#pragma once

// Compression of the fuzzer's FASTA bytes, so that the compressed byte sources are held against
// the same linear model as plain files: gzip in one member or several, and BGZF with blocks of
// random sizes.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fasplice::fuzz {

// A raw DEFLATE stream of `bytes`.
inline std::string deflate_raw(std::string_view bytes) {
  // One stream for the process, reset for each use: setting one up costs more than a small input.
  static z_stream stream;
  static const bool ready =
      deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  if (!ready) std::abort();
  deflateReset(&stream);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  return out;
}

inline void put_32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

inline std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// One gzip member; with `bgzf`, the extra field that makes it a BGZF block.
inline std::string gzip_member(std::string_view bytes, bool bgzf) {
  const std::string deflated = deflate_raw(bytes);
  std::string member = bgzf ? std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\0\0", 18)
                            : std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
  if (bgzf) {
    const std::size_t block_size = member.size() + deflated.size() + 8 - 1;
    member[16] = static_cast<char>(block_size & 0xff);
    member[17] = static_cast<char>(block_size >> 8);
  }
  member += deflated;
  put_32(member, crc_of(bytes));
  put_32(member, static_cast<std::uint32_t>(bytes.size()));
  return member;
}

enum class Compression { kPlain, kGzip, kGzipMembers, kBgzf };

// `bytes` compressed as asked; member and block sizes are drawn from `seed` (1 to 256 bytes).
inline std::string compress(std::string_view bytes, Compression compression, std::uint8_t seed) {
  if (compression == Compression::kPlain) return std::string(bytes);
  if (compression == Compression::kGzip) return gzip_member(bytes, false);
  std::string out;
  std::uint32_t state = seed * 2654435761u + 1;
  std::size_t at = 0;
  do {
    state = state * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + (state >> 16) % 256);
    out += gzip_member(bytes.substr(at, piece), compression == Compression::kBgzf);
    at += piece;
  } while (at < bytes.size());
  // The empty block that ends a BGZF file.
  if (compression == Compression::kBgzf) out += gzip_member({}, true);
  return out;
}

}  // namespace fasplice::fuzz
