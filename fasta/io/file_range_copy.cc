/*
 * Duplicates a range inside one file, asking the kernel first and using a 1 MiB buffer when the
 * call is refused. Both paths advance offset and size by what was really copied, so the buffer can
 * take over partway with just the remaining range.
 */
#include "fasta/io/file_range_copy.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "fasta/io/error.h"
#include "fasta/io/posix_io.h"

namespace fasplice {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

void copy_through_buffer(int fd, std::uint64_t offset, std::uint64_t size,
                         const std::string& path) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  while (size > 0) {
    const std::size_t piece = size < kBufferBytes ? size : kBufferBytes;
    if (pread_full(fd, buffer.get(), piece, offset, path) != piece) {
      throw Error("cannot write '" + path + "': the file shrank while it was written");
    }
    write_all(fd, buffer.get(), piece, path);
    offset += piece;
    size -= piece;
  }
}

}  // namespace

void append_copy_of_range(int fd, std::uint64_t offset, std::uint64_t size,
                          const std::string& path) {
  while (size > 0) {
    // The call advances this variable, not the descriptor's position; the null output offset makes
    // the bytes land at that position and move it.
    auto from = static_cast<off64_t>(offset);
    const ssize_t copied = ::copy_file_range(fd, &from, fd, nullptr, size, 0);
    if (copied < 0) {
      if (errno == EINTR) continue;
      // Filesystems and kernels without the call, or that refuse it for this file.
      if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) {
        copy_through_buffer(fd, offset, size, path);
        return;
      }
      throw_system_error("cannot write '" + path + "'", errno);
    }
    // Zero means the source offset has reached the end of the file; without the throw the loop
    // would never finish.
    if (copied == 0)
      throw Error("cannot write '" + path + "': the file shrank while it was written");
    offset += static_cast<std::uint64_t>(copied);
    size -= static_cast<std::uint64_t>(copied);
  }
}

}  // namespace fasplice
