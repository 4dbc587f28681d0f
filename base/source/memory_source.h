/*
 * Serves reads by copying from a string it owns, so no file is needed.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "base/source/byte_source.h"

namespace fasplice {

// Bytes held in memory, read like a plain file: for tests and fuzzing.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string path, std::string bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)) {}

  const std::string& path() const override { return path_; }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
    // At or past the end nothing is read, which a LineReader takes as the end; this also keeps the
    // subtraction below from wrapping.
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(size, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, count);
    return count;
  }
  std::uint64_t size() override { return bytes_.size(); }
  // No descriptor stands behind the bytes.
  int file_descriptor() const override { return -1; }
  bool has_index_path() const override { return false; }

 private:
  std::string path_;
  std::string bytes_;
};

}  // namespace fasplice
