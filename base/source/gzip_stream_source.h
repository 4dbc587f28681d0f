#pragma once

#include <cstdint>
#include <memory>

#include "base/io/posix_io.h"
#include "base/source/byte_source.h"
#include "base/source/inflate.h"

namespace fasplice {

// A plain gzip file (one member or several, which make one stream). It has no random access and
// holds no decompressed bytes beyond one read: a read at or after the stream position decompresses
// forward to it, a read behind it decompresses again from the beginning. The reader scans once
// and then reads forward, so a run decompresses the file two or three times in fixed memory.
//
// Like gzip, zero bytes after the last member are accepted as padding. Errors name the file: any
// other bytes after a member that do not start a new member ("has trailing data after its last
// gzip member, at byte N"), a member that ends before its end ("is truncated"), and data that
// does not decompress or fails its checksum ("is corrupt"); byte offsets count compressed bytes.
class GzipStreamSource : public ByteSource {
 public:
  GzipStreamSource(std::string path, FileDescriptor file);

  const std::string& path() const override { return path_; }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override;
  std::uint64_t size() override;
  int file_descriptor() const override { return file_.get(); }
  // Compressed FASTA is seldom a quarter of its size: a guess from the compressed size.
  std::uint64_t expected_size() override { return std::uint64_t{input_bytes_} * 4; }
  bool has_random_access() const override { return false; }

 private:
  void restart();
  // Decompresses forward to `offset`; false when the stream ends before it.
  bool skip_to(std::uint64_t offset);
  // Decompresses up to `size` bytes at the stream position into `destination`; fewer at the end.
  std::size_t inflate_into(char* destination, std::size_t size);
  std::size_t inflate_forward(char* destination, std::size_t size);
  // At a member boundary: true when another member follows, false when the file ends there or
  // after zero padding; throws for anything else.
  bool next_member_follows();
  // Makes at least `bytes` unread input bytes available unless the file ends first; tells whether
  // it could.
  bool fill_input(std::size_t bytes);
  std::uint64_t file_position() const { return input_offset_ + input_position_; }

  std::string path_;
  FileDescriptor file_;
  GzipInflater inflater_;
  const std::size_t input_bytes_;
  const std::size_t skip_bytes_;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<char[]> skipped_;
  std::uint64_t input_offset_ = 0;  // the file offset of input_[0]
  std::size_t input_position_ = 0;  // in input_
  std::size_t input_size_ = 0;
  bool input_ended_ = false;
  bool at_member_start_ = true;
  std::uint64_t member_offset_ = 0;  // where the member being decompressed starts in the file
  bool stream_ended_ = false;
  std::uint64_t stream_offset_ = 0;          // uncompressed bytes produced
  std::uint64_t stream_bytes_ = UINT64_MAX;  // known once the stream has been read to its end
  bool failed_ = false;  // an error was thrown: the state is restarted before the next read
};

}  // namespace fasplice
