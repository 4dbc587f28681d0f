/*
 * Passes each read on to the descriptor it holds, at the offset the caller names, so reads share
 * no file position here.
 */
#pragma once

#include "base/io/posix_io.h"
#include "base/source/byte_source.h"

namespace fasplice {

// An uncompressed file, read with pread.
class PlainFileSource : public ByteSource {
 public:
  PlainFileSource(std::string path, FileDescriptor file)
      : path_(std::move(path)), file_(std::move(file)) {}

  const std::string& path() const override { return path_; }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
    return pread_full(file_.get(), buffer, size, offset, path_);
  }
  // Asked of the descriptor at each call, not kept.
  std::uint64_t size() override { return file_size(file_.get(), path_); }
  int file_descriptor() const override { return file_.get(); }

 private:
  std::string path_;
  FileDescriptor file_;
};

}  // namespace fasplice
