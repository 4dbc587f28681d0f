#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/io/byte_sink.h"
#include "base/io/replacing_file.h"

namespace fasplice {

// Collects output bytes and hands them to the file, or to a compressor in front of it, in blocks
// of up to `largest_bytes`; counts every byte. Pieces of half that size or more go straight
// through. flush() before the file is committed (or the compressor finished).
class OutputBuffer {
 public:
  // Sized for the page cache: 4 MiB blocks measured slower here than 256 KiB to 1 MiB ones.
  static constexpr std::size_t kBytes = std::size_t{1} << 20;

  explicit OutputBuffer(ReplacingFile& file, ByteSink* compressor = nullptr,
                        std::size_t largest_bytes = kBytes)
      : file_(file), compressor_(compressor), largest_bytes_(largest_bytes) {}

  void append(std::string_view bytes) {
    // Large pieces go straight through, whatever room is left: copying them costs a pass.
    if (bytes.size() > capacity_ - used_ || bytes.size() >= largest_bytes_ / 2) {
      return append_past_end(bytes);
    }
    if (!bytes.empty()) std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void append(char byte) {
    *room_for(1) = byte;
    ++used_;
  }
  // The decimal digits of `number`.
  void append_number(std::uint64_t number);

  // Room for `size` bytes at the end; give them with added(size).
  char* room_for(std::size_t size) {
    if (size > capacity_ - used_) make_room(size);
    return buffer_.get() + used_;
  }
  void added(std::size_t size) { used_ += size; }

  void flush();

  // From here on, the bytes given at [begin, begin + size) of the output are also written at each
  // of `copies` (offsets in the plain output file `fd`, beyond that range), as they pass: later
  // records that repeat the first one's lines are written without reading them back.
  void mirror(int fd, std::uint64_t begin, std::uint64_t size, std::vector<std::uint64_t> copies);

  // Bytes given so far, flushed or not.
  std::uint64_t bytes_given() const { return flushed_ + used_; }
  // After flush(): the bytes already written count as given.
  void count_written_elsewhere(std::uint64_t bytes) { flushed_ += bytes; }

 private:
  void append_past_end(std::string_view bytes);
  void make_room(std::size_t size);
  void pass_on(const char* bytes, std::size_t size);
  void write_mirrored(const char* bytes, std::size_t size);
  void grow(std::size_t needed);

  ReplacingFile& file_;
  ByteSink* compressor_;
  const std::size_t largest_bytes_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
  int mirror_fd_ = -1;
  std::uint64_t mirror_begin_ = 0;
  std::uint64_t mirror_end_ = 0;
  std::vector<std::uint64_t> mirror_copies_;
};

}  // namespace fasplice
