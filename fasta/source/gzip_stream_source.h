#pragma once

#include <memory>

#include "fasta/source/byte_source.h"
#include "fasta/source/inflate.h"
#include "fasta/io/posix_io.h"

namespace fasplice {

// A plain gzip file (one member or several, which make one stream). It has no random access: the
// reader scans it once from the start, and this source keeps the decompressed bytes of the first
// record (up to the second header line) in memory, since the splice reads them again. Any other
// read behind the stream position starts decompressing again from the beginning.
class GzipStreamSource : public ByteSource {
 public:
  GzipStreamSource(std::string path, FileDescriptor file);
  ~GzipStreamSource() override;

  const std::string& path() const override { return path_; }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override;
  std::uint64_t size() override;
  int file_descriptor() const override { return file_.get(); }
  bool has_random_access() const override { return false; }

 private:
  void restart();
  // Decompresses up to `size` bytes at the stream position into `destination`; fewer at the end.
  std::size_t inflate_into(char* destination, std::size_t size);
  void retain(const char* bytes, std::size_t size);

  std::string path_;
  FileDescriptor file_;
  GzipInflater inflater_;
  std::unique_ptr<unsigned char[]> input_;
  std::uint64_t input_offset_ = 0;  // compressed bytes read from the file
  std::size_t input_position_ = 0;  // in input_
  std::size_t input_size_ = 0;
  bool input_ended_ = false;
  bool at_member_start_ = true;
  bool stream_ended_ = false;
  std::uint64_t stream_offset_ = 0;  // uncompressed bytes produced
  // The first record's bytes: [0, retained_size_).
  char* retained_ = nullptr;
  std::size_t retained_size_ = 0;
  std::size_t retained_capacity_ = 0;
  bool retaining_ = true;
  int line_start_headers_ = 0;
  bool at_line_start_ = true;
};

}  // namespace fasplice
