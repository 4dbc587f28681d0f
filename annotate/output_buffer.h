#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fasta/io/replacing_file.h"

namespace fasplice {

// Collects small writes into one buffer of 256 KiB and passes them to `file` in large writes;
// larger pieces go straight through. flush() before the file is committed.
class OutputBuffer {
 public:
  explicit OutputBuffer(ReplacingFile& file);

  void append(std::string_view bytes) {
    if (bytes.size() > kCapacityBytes - size_) return append_large(bytes);
    if (!bytes.empty()) std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void append(char byte) {
    if (size_ == kCapacityBytes) flush();
    buffer_[size_++] = byte;
  }
  void append_number(std::uint64_t number);
  void flush();

 private:
  static constexpr std::size_t kCapacityBytes = 256 << 10;

  void append_large(std::string_view bytes);

  ReplacingFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
};

}  // namespace fasplice
