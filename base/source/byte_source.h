#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/io/posix_io.h"

namespace fasplice {

// The bytes of a FASTA file as the reader sees them: a plain file's own bytes, or what a
// compressed file decompresses to. Offsets count those bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The path as the user gave it, for messages.
  virtual const std::string& path() const = 0;
  // Reads up to `size` bytes at `offset`; fewer only at the end. Throws Error naming the file.
  virtual std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) = 0;
  // The number of bytes (for a stream that must be read to its end to know, reads it).
  virtual std::uint64_t size() = 0;
  // About how many bytes there are, known without reading them: for sizing buffers only.
  virtual std::uint64_t expected_size() { return size(); }
  // The open file itself (compressed where it is), for comparing times with index files.
  virtual int file_descriptor() const = 0;
  // False for a stream that can only be read from its start: no index serves it.
  virtual bool has_random_access() const { return true; }
  // False where no file beside path() belongs to these bytes: an input that came through a pipe,
  // a FIFO or a device (/dev/fd/63 for `<(zcat g.fa.gz)`), read from a temporary copy. No index
  // (FILE.fai, FILE.gzi) is then read or written for it.
  virtual bool has_index_path() const { return true; }
  // The content of the block index kept beside a compressed file with random access (FILE.gzi),
  // or empty where the file has none.
  virtual std::string block_index() const { return {}; }
};

// Opens `path` for reading as a file: one that is not a regular file (a pipe, a FIFO, a socket, a
// device) is read to its end first into an unnamed temporary file (see
// copy_stream_to_unnamed_file), whose descriptor is returned, and `copied` is set. Errors name
// `path`.
FileDescriptor open_as_file(const std::string& path, bool& copied);

// Opens `path` and recognises its format by its first bytes: BGZF, gzip, or plain. A path that
// is not a regular file (a pipe, a FIFO, a socket, a device) is read to its end first into an
// unnamed temporary file (see copy_stream_to_unnamed_file), which is then read like a file: its
// format is recognised the same way, and has_index_path() is false. Errors name `path`.
std::unique_ptr<ByteSource> open_byte_source(const std::string& path);

}  // namespace fasplice
