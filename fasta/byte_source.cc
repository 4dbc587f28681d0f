/*
 * Opens a path for reading and hands the descriptor to a PlainFileSource, returned as a
 * ByteSource.
 */
#include "fasta/byte_source.h"

#include "fasta/plain_file_source.h"
#include "fasta/posix_io.h"

namespace fasplice {

std::unique_ptr<ByteSource> open_byte_source(const std::string& path) {
  FileDescriptor file = open_for_reading(path);
  return std::make_unique<PlainFileSource>(path, std::move(file));
}

}  // namespace fasplice
