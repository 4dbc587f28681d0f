/*
 * Removes an output file in two stages, so that the removal can still be undone. The constructor
 * pins the folder with a descriptor, and the later renames and unlinks work relative to it. A
 * non-empty hidden name is the state that links the steps: set_aside() fills it, and put_back() or
 * finish() clears it on success.
 */
#include "base/io/removed_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/io/error.h"

namespace fasplice {

bool holds_output_file(const std::string& path) {
  const std::string what = "cannot look at " + in_quotes(path);
  const std::optional<struct stat> named = status_if_present(path, false, what);
  // One return serves two cases: false where nothing stands, true for a regular file.
  if (!named || S_ISREG(named->st_mode)) return named.has_value();
  if (!S_ISLNK(named->st_mode)) return false;
  const std::optional<struct stat> target = status_if_present(path, true, what);
  // A link whose target is missing counts as an output too.
  return !target || S_ISREG(target->st_mode);
}

RemovedFile::RemovedFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path location(path_);
  // For "a.fai" the folder is "." and for "out/a.fai" it is "out".
  folder_path_ = location.has_parent_path() ? location.parent_path().string() : ".";
  name_ = location.filename().string();
  const int fd = ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
    throw_system_error("cannot remove " + in_quotes(path_), errno);
  }
  // With a missing folder fd is -1, so folder_ stays closed and set_aside() returns at once.
  folder_ = FileDescriptor(fd);
}

void RemovedFile::set_aside() {
  if (!folder_.is_open() || !holds_output_file(path_)) return;
  constexpr int kMaxNameAttempts = 100;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string hidden = random_hidden_name(name_);
    if (::renameat2(folder_.get(), name_.c_str(), folder_.get(), hidden.c_str(),
                    RENAME_NOREPLACE) == 0) {
      hidden_name_ = std::move(hidden);
      return;
    }
    if (errno == ENOENT) return;
    // The random name is taken, so another one is tried, up to 100 times in all.
    if (errno == EEXIST) continue;
    // A filesystem without RENAME_NOREPLACE.
    if (errno == EINVAL && ::unlinkat(folder_.get(), name_.c_str(), 0) == 0) return;
    // After EINVAL, errno now comes from unlinkat: the file vanished in between, which is as good
    // as removed.
    if (errno == ENOENT) return;
    throw_system_error("cannot remove " + in_quotes(path_), errno);
  }
  throw_system_error("cannot remove " + in_quotes(path_), EEXIST);
}

bool RemovedFile::put_back() noexcept {
  if (hidden_name_.empty()) return true;
  if (::renameat(folder_.get(), hidden_name_.c_str(), folder_.get(), name_.c_str()) != 0) {
    // The hidden name is kept on failure, so hidden_path() still tells where the file is.
    return false;
  }
  hidden_name_.clear();
  return true;
}

int RemovedFile::finish() noexcept {
  if (hidden_name_.empty()) return 0;
  if (::unlinkat(folder_.get(), hidden_name_.c_str(), 0) != 0) return errno;
  hidden_name_.clear();
  return 0;
}

std::optional<HiddenNameSearch> RemovedFile::hidden_name_search() const {
  if (!folder_.is_open()) return std::nullopt;
  return HiddenNameSearch{folder_.get(), folder_path_, name_, hidden_name_};
}

}  // namespace fasplice
