#include "base/io/write_target.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/io/error.h"
#include "base/io/posix_io.h"

namespace fasplice {
namespace {

// Follows `path` through any chain of symbolic links to the file that they finally name, which
// may not exist yet.
WriteTarget follow_links(const std::string& path, const std::string& what) {
  constexpr int kMaxLinksFollowed = 40;  // as the kernel does
  WriteTarget target;
  target.file = path;
  for (int links = 0; links <= kMaxLinksFollowed; ++links) {
    if (::lstat(target.file.c_str(), &target.info) != 0) {
      if (errno == ENOENT) return target;
      throw_system_error(what, errno);
    }
    if (!S_ISLNK(target.info.st_mode)) {
      target.exists = true;
      return target;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(target.file.c_str(), buffer.data(), buffer.size());
    if (length < 0) throw_system_error(what, errno);
    if (static_cast<std::size_t>(length) == buffer.size()) throw_system_error(what, ENAMETOOLONG);
    std::string link(buffer.data(), static_cast<std::size_t>(length));
    target.file = link.starts_with('/') ? link : split_path(target.file).folder + "/" + link;
  }
  throw_system_error(what, ELOOP);
}

WriteTarget opened_by_name(const std::string& path, const struct stat& info, WriteTarget::Way way) {
  return {.way = way, .file = path, .exists = true, .info = info};
}

}  // namespace

FolderAndName split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

WriteTarget find_write_target(const std::string& path, const std::string& what) {
  if (path.empty()) throw_system_error(what, ENOENT);
  // The caller's own descriptor first: /dev/stdout of `>> log.txt` leads through /proc to a
  // regular file that must receive the bytes at its offset, not be replaced.
  if (const int own = own_descriptor_reached(path); own >= 0) {
    WriteTarget target{.way = WriteTarget::Way::kOwnDescriptor, .file = path, .exists = true};
    if (::fstat(own, &target.info) != 0) throw_system_error(what, errno);
    if (S_ISDIR(target.info.st_mode)) throw_system_error(what, EISDIR);
    target.descriptor = own;
    return target;
  }
  // Decided by what the path opens to, not by its spelling: /proc/PID/fd/N leads through links to
  // names such as "pipe:[1234]" that no folder holds.
  const std::optional<struct stat> opened = status_if_present(path, true, what);
  const bool opens = opened.has_value();
  if (opens && S_ISDIR(opened->st_mode)) throw_system_error(what, EISDIR);
  if (opens && !S_ISREG(opened->st_mode)) {
    return opened_by_name(path, *opened, WriteTarget::Way::kOpen);
  }
  WriteTarget target = follow_links(path, what);
  if (target.exists && S_ISDIR(target.info.st_mode)) throw_system_error(what, EISDIR);
  if (target.exists && !S_ISREG(target.info.st_mode)) {
    return opened_by_name(path, target.info, WriteTarget::Way::kOpen);
  }
  if (opens && !target.exists) {
    return opened_by_name(path, *opened, WriteTarget::Way::kOpenTruncated);
  }
  if (split_path(target.file).name.empty()) throw_system_error(what, EISDIR);
  return target;
}

}  // namespace fasplice
