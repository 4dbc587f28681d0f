#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fasplice {

// Owns one file descriptor and closes it on destruction (errors of that close are ignored: call
// close() where they matter).
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release();
  // Closes and reports a failed close as an Error naming `path`.
  void close(const std::string& path);

 private:
  int fd_ = -1;
};

// ::open, retried on EINTR; -1 with errno on failure.
int open_retrying(const std::string& path, int flags);

// Opens `path` read-only; throws Error "cannot open '<path>': <reason>". Refuses directories.
FileDescriptor open_for_reading(const std::string& path);

// Opens `path` read-only only when it is a regular file (through symbolic links), without ever
// blocking: a FIFO or device there is refused before and after the open, with an Error
// "cannot open '<path>': not a regular file". For files that are optional, such as indexes.
FileDescriptor open_regular_file_for_reading(const std::string& path);

// N when `path` leads through symbolic links to /proc/self/fd/N (as /dev/stdout, /dev/stderr,
// /dev/fd/N and /proc/PID/fd/N of this process do) and N is open; otherwise -1.
int own_descriptor_reached(const std::string& path);

// A duplicate of this process's own descriptor N when `path` leads to it (see
// own_descriptor_reached) and N is open for `access_mode` (O_RDONLY or O_WRONLY); otherwise a
// descriptor that is not open. For files that open() cannot open again by name, such as sockets.
FileDescriptor duplicate_own_descriptor(const std::string& path, int access_mode);

// Reads up to `size` bytes at `offset`, retrying short reads and EINTR; fewer bytes only at the
// end of the file. Throws Error naming `path` on a read error.
std::size_t pread_full(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                       const std::string& path);

// Writes all `size` bytes, retrying short writes and EINTR. Throws Error naming `path`.
void write_all(int fd, const char* data, std::size_t size, const std::string& path);

// Writes all `size` bytes at `offset`, retrying short writes and EINTR. Throws Error naming `path`.
void pwrite_all(int fd, const char* data, std::size_t size, std::uint64_t offset,
                const std::string& path);

// Size of the open file in bytes.
std::uint64_t file_size(int fd, const std::string& path);

// The lstat of `path` (with `follow_links`, its stat); nullopt where nothing stands there: ENOENT,
// ENOTDIR (a component is no folder) or ENAMETOOLONG (no file can have that name). Any other error
// (EIO, EACCES, ELOOP) leaves it open whether a file stands there: an Error "<what>: <reason>".
std::optional<struct stat> status_if_present(const std::string& path, bool follow_links,
                                             const std::string& what);

// Whether two stat results describe the same file (device and inode).
bool same_file(const struct stat& a, const struct stat& b);

}  // namespace fasplice
