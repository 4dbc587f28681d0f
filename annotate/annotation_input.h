#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fasta/io/posix_io.h"
#include "fasta/source/inflate.h"

namespace fasplice {

// The bytes of an annotation file read once from the start: a plain file's own bytes, or what a
// gzip file (one member or several, as BGZF writes them) decompresses to, recognised by its first
// bytes. Memory stays bounded whatever the file's size (one compressed piece of 256 KiB).
// (Mapping plain files instead of reading them was measured slower: page faults cost more than
// the copy they save.)
class AnnotationInput {
 public:
  explicit AnnotationInput(const std::string& path);

  const std::string& path() const { return path_; }
  // Reads up to `size` bytes at the stream position; 0 only at the end. Throws Error naming the
  // file when it cannot be read or its gzip data is corrupt or cut short.
  std::size_t read(char* buffer, std::size_t size);

 private:
  std::size_t inflate(char* buffer, std::size_t size);

  std::string path_;
  FileDescriptor file_;
  std::uint64_t file_offset_ = 0;
  bool compressed_ = false;
  // Compressed input only.
  std::unique_ptr<GzipInflater> inflater_;
  std::unique_ptr<unsigned char[]> compressed_bytes_;
  std::size_t compressed_position_ = 0;
  std::size_t compressed_size_ = 0;
  bool file_ended_ = false;
  bool at_member_start_ = true;
};

}  // namespace fasplice
