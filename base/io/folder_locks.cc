/*
 * Opens the folders, sorts them by device and inode, drops repeats and takes an exclusive flock on
 * each in that order. A flock belongs to the open file behind the descriptor, so moving the
 * descriptor into held_ keeps the folder locked after the constructor returns. A folder that fails
 * at any step is left out without an error.
 */
#include "base/io/folder_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace fasplice {
namespace {

struct OpenFolder {
  std::string path;
  FileDescriptor descriptor;
  struct stat info;
};

auto place(const OpenFolder& folder) { return std::tuple(folder.info.st_dev, folder.info.st_ino); }

int flock_retrying(int descriptor, int operation) {
  int result;
  do {
    result = ::flock(descriptor, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

FolderLocks::FolderLocks(const std::vector<std::string>& folders,
                         const std::function<void(const std::string& folder)>& before_waiting) {
  std::vector<OpenFolder> open;
  for (const std::string& path : folders) {
    OpenFolder folder{
        path, FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), {}};
    if (folder.descriptor.is_open() && ::fstat(folder.descriptor.get(), &folder.info) == 0) {
      open.push_back(std::move(folder));
    }
  }
  // Iterator algorithms: clang 14 cannot use libstdc++ 12's ranges::unique with move-only elements.
  std::sort(open.begin(), open.end(),
            [](const OpenFolder& a, const OpenFolder& b) { return place(a) < place(b); });
  // Removes only neighbours, so it relies on the sort. A folder left in twice would have two
  // separately opened descriptors, whose locks conflict even within one process: the second would
  // wait forever for the first.
  open.erase(
      std::unique(open.begin(), open.end(),
                  [](const OpenFolder& a, const OpenFolder& b) { return place(a) == place(b); }),
      open.end());

  bool announced = false;
  for (OpenFolder& folder : open) {
    const int descriptor = folder.descriptor.get();
    // Tried without blocking first, so that before_waiting can be called before the wait begins.
    int locked = flock_retrying(descriptor, LOCK_EX | LOCK_NB);
    if (locked != 0 && errno == EWOULDBLOCK) {
      if (!announced && before_waiting) before_waiting(folder.path);
      announced = true;
      locked = flock_retrying(descriptor, LOCK_EX);
    }
    if (locked == 0) held_.push_back(std::move(folder.descriptor));
  }
}

}  // namespace fasplice
