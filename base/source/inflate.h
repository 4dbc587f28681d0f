#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fasplice {

// DEFLATE decompression, behind one interface with two builds: ISA-L (fast; the default) and
// zlib (for fully static binaries, since Debian ships no static ISA-L).

// Decompresses raw DEFLATE data that must give exactly `output_size` bytes, as a BGZF block does.
bool inflate_exactly(const unsigned char* input, std::size_t input_size, char* output,
                     std::size_t output_size);

// The CRC-32 that gzip stores, of `size` bytes.
std::uint32_t gzip_crc32(const char* data, std::size_t size);

// Decompresses a gzip member piece by piece.
class GzipInflater {
 public:
  enum class Status { kOk, kMemberEnd, kCorrupt };

  GzipInflater();
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Reads from `input` and writes at most `output_size` bytes to `output`; tells how many bytes
  // it consumed and produced. kMemberEnd: the member ended, its checksum checked.
  Status inflate(const unsigned char* input, std::size_t input_size, std::size_t& consumed,
                 char* output, std::size_t output_size, std::size_t& produced);
  // Starts a new member.
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fasplice
