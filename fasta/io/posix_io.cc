/*
 * Wraps POSIX calls so that callers get a finished transfer or an Error naming the path:
 * interrupted reads and writes are retried, and partial ones are continued. FileDescriptor owns
 * one descriptor, with -1 meaning none.
 */
#include "fasta/io/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fasta/io/error.h"

namespace fasplice {

// Closes the descriptor held so far before taking over the other's; the self check keeps an object
// assigned to itself from closing its own.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// A failure to close is dropped here; close(path) is the way to have it reported.
FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// Gives up ownership first, so that the destructor does not close the same number again, even
// after the throw.
void FileDescriptor::close(const std::string& path) {
  int fd = release();
  // A close interrupted by a signal has still released the descriptor on Linux: no retry.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    throw_system_error("cannot close '" + path + "'", errno);
  }
}

FileDescriptor open_for_reading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_system_error("cannot open '" + path + "'", errno);
  // Owned from here on, so the throws below close it.
  FileDescriptor file(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) throw_system_error("cannot stat '" + path + "'", errno);
  // Opening a folder read-only succeeds, so it is refused here instead of at the first read.
  if (S_ISDIR(info.st_mode)) throw_system_error("cannot read '" + path + "'", EISDIR);
  return file;
}

std::size_t pread_full(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                       const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_system_error("cannot read '" + path + "'", errno);
    }
    // End of file: the count returned is then short, and callers compare it with the size they
    // asked for.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void write_all(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw_system_error("cannot write '" + path + "'", errno);
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

std::uint64_t file_size(int fd, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw_system_error("cannot stat '" + path + "'", errno);
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace fasplice
