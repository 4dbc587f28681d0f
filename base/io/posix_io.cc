/*
 * Wraps the POSIX file calls so that callers get whole transfers and thrown errors instead of
 * partial counts and errno. FileDescriptor owns one descriptor, and the opening functions hand
 * their result over in one, so a check that throws after the open still closes it. The read and
 * write loops carry on after interruptions and short transfers. A second group of functions
 * recognises paths such as /dev/stdout that lead to a descriptor this process already holds, and
 * duplicates that descriptor.
 */
#include "base/io/posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <vector>

#include "base/io/error.h"

namespace fasplice {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Assigning an object to itself must not close the descriptor that it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Ownership passes to the caller; the -1 left here keeps the destructor from closing the
// descriptor.
int FileDescriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// Unlike the destructor, this reports a failed close, which can be the first sign that written
// data was lost. The descriptor is released beforehand, so it is not closed a second time even
// when this throws.
void FileDescriptor::close(const std::string& path) {
  int fd = release();
  // A close interrupted by a signal has still released the descriptor on Linux: no retry.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    throw_system_error("cannot close " + in_quotes(path), errno);
  }
}

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FileDescriptor open_for_reading(const std::string& path) {
  const int fd = open_retrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_system_error("cannot open " + in_quotes(path), errno);
  FileDescriptor file(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) throw_system_error("cannot stat " + in_quotes(path), errno);
  // Opening a directory read-only succeeds on Linux and only the later read fails, so it is
  // refused here with the error that read would give.
  if (S_ISDIR(info.st_mode)) throw_system_error("cannot read " + in_quotes(path), EISDIR);
  return file;
}

FileDescriptor open_regular_file_for_reading(const std::string& path) {
  const std::string what = "cannot open " + in_quotes(path);
  struct stat info;
  // Checked before the open as well as after it, because merely opening a FIFO or a device can
  // block or have side effects.
  if (::stat(path.c_str(), &info) != 0) throw_system_error(what, errno);
  if (!S_ISREG(info.st_mode)) throw Error(what + ": not a regular file");
  // The path may have changed since the stat: O_NONBLOCK keeps a FIFO put there from blocking.
  const int fd = open_retrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw_system_error(what, errno);
  FileDescriptor file(fd);
  // This look is at the file actually opened, which later changes to the path cannot swap.
  if (::fstat(fd, &info) != 0) throw_system_error(what, errno);
  if (!S_ISREG(info.st_mode)) throw Error(what + ": not a regular file");
  return file;
}

std::optional<struct stat> status_if_present(const std::string& path, bool follow_links,
                                             const std::string& what) {
  struct stat info;
  if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0) {
    return info;
  }
  // These three mean that no such file can be there: a missing entry, a parent that is no folder,
  // or a name too long to exist. Other errors, such as a denied permission, leave the question
  // open and are thrown.
  if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return std::nullopt;
  throw_system_error(what, errno);
}

bool same_file(const struct stat& a, const struct stat& b) {
  // Inode numbers are unique only within one device.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// N when `folder` is this process's /proc/self/fd and `name` is a number; -1 otherwise.
int own_descriptor_number(const std::string& folder, const std::string& name) {
  struct stat folder_info, own_folder_info;
  if (::stat(folder.c_str(), &folder_info) != 0 || ::stat("/proc/self/fd", &own_folder_info) != 0 ||
      !same_file(folder_info, own_folder_info)) {
    return -1;
  }
  int number = -1;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // The whole name must be a number: "12" gives 12, while "12x" and an empty name give -1.
  return error == std::errc() && end == name.data() + name.size() ? number : -1;
}

// Waits until `fd` takes more bytes; false (errno set) where the wait fails.
bool wait_until_writable(int fd) {
  struct pollfd waiting = {.fd = fd, .events = POLLOUT, .revents = 0};
  int ready;
  do {
    // The timeout of -1 waits without limit. An error on the descriptor also ends the wait with a
    // positive result, and the next write then reports it.
    ready = ::poll(&waiting, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

// Follows the links one at a time, because a single stat() goes straight to the final file and
// loses the descriptor number on the way. For /dev/stdout, which Linux links to /proc/self/fd/1,
// the second round finds the folder of own descriptors and the number 1. Returns -1 where the path
// leads to no such descriptor.
int own_descriptor_reached(const std::string& path) {
  struct stat named;
  if (::stat(path.c_str(), &named) != 0) return -1;
  constexpr int kMaxLinksFollowed = 40;  // as the kernel does
  std::string link = path;
  for (int links = 0; links < kMaxLinksFollowed; ++links) {
    struct stat info;
    if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const std::size_t slash = link.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : link.substr(0, slash + 1);
    const int number = own_descriptor_number(folder, link.substr(slash + 1));
    if (number >= 0) {
      // The number counts only if that descriptor is open on the very file that the path named at
      // the start.
      return ::fstat(number, &info) == 0 && same_file(info, named) ? number : -1;
    }
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink() cuts a long target without an error, so a full buffer may hold only part of it.
    if (length < 0 || static_cast<std::size_t>(length) == target.size()) break;
    const std::string next(target.data(), static_cast<std::size_t>(length));
    link = next.starts_with('/') ? next : folder + next;
  }
  return -1;
}

// The duplicate shares position and status flags with the original, so output continues where
// earlier writes through it stopped; opening the path again could start at offset 0.
FileDescriptor duplicate_own_descriptor(const std::string& path, int access_mode) {
  const int number = own_descriptor_reached(path);
  if (number < 0) return FileDescriptor();
  const int flags = ::fcntl(number, F_GETFL);
  // A descriptor open for both directions serves either access mode; otherwise the modes must be
  // equal.
  if (flags < 0 || ((flags & O_ACCMODE) != access_mode && (flags & O_ACCMODE) != O_RDWR)) {
    return FileDescriptor();
  }
  return FileDescriptor(::fcntl(number, F_DUPFD_CLOEXEC, 0));
}

// Returns less than `size` only where the file ends first. pread() leaves the descriptor's own
// position alone.
std::size_t pread_full(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                       const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_system_error("cannot read " + in_quotes(path), errno);
    }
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
      // A descriptor shared with the caller (standard output) may be non-blocking.
      if (errno == EAGAIN && wait_until_writable(fd)) continue;
      throw_system_error("cannot write " + in_quotes(path), errno);
    }
    // write() may take only part: after 300 of 1000 bytes, the next round offers the remaining
    // 700.
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

void pwrite_all(int fd, const char* data, std::size_t size, std::uint64_t offset,
                const std::string& path) {
  while (size > 0) {
    ssize_t put = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw_system_error("cannot write " + in_quotes(path), errno);
    }
    data += put;
    // The offset moves along with the data, since pwrite() does not use or advance the
    // descriptor's position.
    offset += static_cast<std::uint64_t>(put);
    size -= static_cast<std::size_t>(put);
  }
}

std::uint64_t file_size(int fd, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw_system_error("cannot stat " + in_quotes(path), errno);
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace fasplice
