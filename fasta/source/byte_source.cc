/*
 * Opens a file and picks its reader from the first bytes, not from the name, handing the
 * descriptor over to the source it returns.
 */
#include "fasta/source/byte_source.h"

#include "fasta/source/bgzf_blocks.h"
#include "fasta/source/bgzf_source.h"
#include "fasta/source/gzip_stream_source.h"
#include "fasta/source/plain_file_source.h"
#include "fasta/io/posix_io.h"

namespace fasplice {

std::unique_ptr<ByteSource> open_byte_source(const std::string& path) {
  FileDescriptor file = open_for_reading(path);
  unsigned char magic[18];
  std::size_t got = pread_full(file.get(), reinterpret_cast<char*>(magic), sizeof magic, 0, path);
  // Must come before the plain gzip test: a BGZF block is itself a gzip member and starts with the
  // same two bytes.
  if (starts_bgzf_block(magic, got)) {
    std::vector<BgzfBlock> blocks = list_bgzf_blocks(file.get(), path);
    return std::make_unique<BgzfSource>(path, std::move(file), std::move(blocks));
  }
  if (got >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
    return std::make_unique<GzipStreamSource>(path, std::move(file));
  }
  return std::make_unique<PlainFileSource>(path, std::move(file));
}

}  // namespace fasplice
