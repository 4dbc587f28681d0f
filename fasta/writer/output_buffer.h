#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "fasta/compress/bgzf_writer.h"
#include "fasta/io/posix_io.h"
#include "fasta/io/replacing_file.h"

namespace fasplice {

// Collects output bytes and hands them to the file, or to a compressor in front of it, in blocks
// of kBytes; counts every byte.
class OutputBuffer {
 public:
  // Sized for the page cache: 4 MiB blocks measured slower here than 256 KiB to 1 MiB ones.
  static constexpr std::size_t kBytes = std::size_t{1} << 20;

  explicit OutputBuffer(ReplacingFile& file, BgzfWriter* compressor = nullptr)
      : file_(file), compressor_(compressor) {}

  void append(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_) {
      flush();
      if (bytes.size() >= kBytes / 2) {
        pass_on(bytes.data(), bytes.size());
        return;
      }
      grow(bytes.size());
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Room for `size` bytes (at most kBytes) at the end; give them with added(size).
  char* room_for(std::size_t size) {
    if (size > capacity_ - used_) {
      flush();
      grow(size);
    }
    return buffer_.get() + used_;
  }
  void added(std::size_t size) { used_ += size; }

  void flush() {
    pass_on(buffer_.get(), used_);
    used_ = 0;
  }

  // From here on, the bytes given at [begin, begin + size) of the output are also written at each
  // of `copies` (offsets in the plain output file `fd`, beyond that range), as they pass: later
  // records that repeat the first one's lines are written without reading them back.
  void mirror(int fd, std::uint64_t begin, std::uint64_t size, std::vector<std::uint64_t> copies) {
    mirror_fd_ = fd;
    mirror_begin_ = begin;
    mirror_end_ = begin + size;
    mirror_copies_ = std::move(copies);
  }

  // Bytes given so far, flushed or not.
  std::uint64_t bytes_given() const { return flushed_ + used_; }
  // After flush(): the bytes already written count as given.
  void count_written_elsewhere(std::uint64_t bytes) { flushed_ += bytes; }

 private:
  void pass_on(const char* bytes, std::size_t size) {
    if (compressor_ != nullptr) {
      compressor_->write(bytes, size);
    } else {
      file_.write(bytes, size);
      if (!mirror_copies_.empty()) write_mirrored(bytes, size);
    }
    flushed_ += size;
  }

  void write_mirrored(const char* bytes, std::size_t size) {
    const std::uint64_t begin = std::max(flushed_, mirror_begin_);
    const std::uint64_t end = std::min(flushed_ + size, mirror_end_);
    if (begin >= end) return;
    for (std::uint64_t copy : mirror_copies_) {
      pwrite_all(mirror_fd_, bytes + (begin - flushed_), end - begin,
                 copy + (begin - mirror_begin_), file_.path());
    }
  }

  // After a flush: a buffer that starts small (a small output never pays for a large one) and
  // grows fourfold at each flush up to kBytes.
  void grow(std::size_t needed) {
    constexpr std::size_t kFirstBytes = std::size_t{64} << 10;
    if (capacity_ == kBytes && needed <= capacity_) return;
    std::size_t capacity = capacity_ == 0 ? kFirstBytes : std::min(kBytes, capacity_ * 4);
    while (capacity < needed) capacity *= 2;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
    capacity_ = capacity;
  }

  ReplacingFile& file_;
  BgzfWriter* compressor_;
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
