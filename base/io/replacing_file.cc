#include "base/io/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include "base/io/error.h"
#include "base/io/posix_io.h"
#include "base/io/write_target.h"

namespace fasplice {
namespace {

// ---- Removal of temporary files when a signal ends the process ----
// The handler may only use async-signal-safe calls, so the names live in a fixed static table,
// each beside the descriptor of its folder (unlinkat needs no memory and no current folder).

constexpr int kMaxTemporaryFiles = 16;

struct CleanupSlot {
  volatile std::sig_atomic_t in_use;
  int folder_fd;
  char name[NAME_MAX + 1];
};

CleanupSlot cleanup_slots[kMaxTemporaryFiles];

// Every signal whose default action ends the process and that can be caught, but SIGXFSZ and
// SIGPIPE, which are ignored so that the write fails and is reported (see the header); the
// real-time signals are added at run time.
constexpr int kSignalsThatRemoveTemporaryFiles[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

sigset_t signals_that_remove_temporary_files() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : kSignalsThatRemoveTemporaryFiles) {
    sigaddset(&signals, signal_number);
  }
  // Read at run time: the C library keeps the lowest real-time signals for itself.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&signals, signal_number);
  }
  return signals;
}

void remove_temporary_files_and_reraise(int signal_number) {
  for (const CleanupSlot& slot : cleanup_slots) {
    if (slot.in_use) ::unlinkat(slot.folder_fd, slot.name, 0);
  }
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &default_action, nullptr);
  // Pending while this handler runs; delivered, with its default effect, when it returns (a
  // fault such as SIGSEGV also recurs when the faulting instruction runs again).
  ::raise(signal_number);
}

// Called by every create(), so that a handler reset to the default (as in a forked child) is set
// again; a signal that the caller ignores (nohup, background jobs) or handles stays so.
void install_signal_handlers() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  ::sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction cleanup = {};
  cleanup.sa_handler = remove_temporary_files_and_reraise;
  cleanup.sa_mask = signals_that_remove_temporary_files();
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (sigismember(&cleanup.sa_mask, signal_number) != 1) continue;
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      ::sigaction(signal_number, &cleanup, nullptr);
    }
  }
}

int free_cleanup_slot() {
  for (int index = 0; index < kMaxTemporaryFiles; ++index) {
    if (!cleanup_slots[index].in_use) return index;
  }
  return -1;
}

// ---- Paths ----

FileDescriptor open_folder(const std::string& folder, const std::string& what) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be written but not read still takes the temporary file; it is then not
  // synced after the rename.
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_system_error(what, errno);
  return FileDescriptor(fd);
}

FileDescriptor open_directly(const std::string& path, int extra_flags, const std::string& what) {
  const int fd = open_retrying(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | extra_flags);
  if (fd < 0) throw_system_error(what, errno);
  return FileDescriptor(fd);
}

// The caller's descriptor shares its offset and flags (O_APPEND of `>>` among them) with the
// duplicate; one that is not open for writing is refused rather than its file replaced.
FileDescriptor duplicate_for_writing(int descriptor, const std::string& what) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) throw_system_error(what, errno);
  if ((flags & O_ACCMODE) == O_RDONLY) throw_system_error(what, EBADF);
  const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) throw_system_error(what, errno);
  return FileDescriptor(duplicate);
}

}  // namespace

ReplacingFile::CleanupSignalsBlocked::CleanupSignalsBlocked() {
  const sigset_t signals = signals_that_remove_temporary_files();
  pthread_sigmask(SIG_BLOCK, &signals, &previous_);
}

ReplacingFile::CleanupSignalsBlocked::~CleanupSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

ReplacingFile ReplacingFile::create(const std::string& path) {
  install_signal_handlers();
  const std::string what = "cannot write " + in_quotes(path);

  ReplacingFile file;
  file.path_ = path;
  const WriteTarget target = find_write_target(path, what);
  switch (target.way) {
    case WriteTarget::Way::kOwnDescriptor:
      file.file_ = duplicate_for_writing(target.descriptor, what);
      return file;
    case WriteTarget::Way::kOpen:
      file.file_ = open_directly(path, 0, what);
      return file;
    case WriteTarget::Way::kOpenTruncated:
      file.file_ = open_directly(path, O_TRUNC, what);
      return file;
    case WriteTarget::Way::kReplace:
      break;
  }
  const FolderAndName location = split_path(target.file);
  // Renaming needs only the folder's permission; a file the user may not write stays refused.
  if (target.exists && ::faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) != 0) {
    throw_system_error(what, errno);
  }
  file.folder_ = open_folder(location.folder, what);
  file.replaced_name_ = location.name;
  file.replaces_existing_file_ = target.exists;

  const mode_t creation_mode = target.exists ? S_IRUSR | S_IWUSR : 0666;  // umask applies
  {
    CleanupSignalsBlocked blocked;
    const int slot = free_cleanup_slot();
    if (slot < 0) throw Error(what + ": too many temporary files at once");
    constexpr int kMaxNameAttempts = 100;
    for (int attempt = 0; attempt < kMaxNameAttempts && file.cleanup_slot_ < 0; ++attempt) {
      std::string name = random_hidden_name(location.name);
      const int fd = ::openat(file.folder_.get(), name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode);
      if (fd < 0) {
        if (errno == EEXIST || errno == EINTR) continue;
        throw_system_error("cannot create a temporary file for " + in_quotes(path) + " in " +
                               in_quotes(location.folder),
                           errno);
      }
      file.file_ = FileDescriptor(fd);
      file.temporary_name_ = std::move(name);
      file.temporary_path_ = location.folder + "/" + file.temporary_name_;
      CleanupSlot& entry = cleanup_slots[slot];
      entry.folder_fd = file.folder_.get();
      file.temporary_name_.copy(entry.name, sizeof entry.name - 1);
      entry.name[file.temporary_name_.size()] = '\0';
      entry.in_use = 1;
      file.cleanup_slot_ = slot;
    }
    if (file.cleanup_slot_ < 0) {
      throw_system_error("cannot create a temporary file for " + in_quotes(path) + " in " +
                             in_quotes(location.folder),
                         EEXIST);
    }
  }

  if (target.exists) {
    const struct stat& old = target.info;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(file.file_.get(), old.st_uid, old.st_gid) != 0) {
        // Keeping the owner is best effort: only root may give a file away.
      }
    }
    // After fchown, which may clear set-user-ID bits. Some filesystems (FAT) keep no modes.
    if (::fchmod(file.file_.get(), old.st_mode & 07777) != 0 && errno != EPERM &&
        errno != EOPNOTSUPP) {
      throw_system_error(what, errno);
    }
  }
  return file;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      folder_(std::move(other.folder_)),
      temporary_name_(std::move(other.temporary_name_)),
      temporary_path_(std::move(other.temporary_path_)),
      replaced_name_(std::move(other.replaced_name_)),
      replaces_existing_file_(other.replaces_existing_file_),
      installed_(other.installed_),
      exchanged_(other.exchanged_),
      created_(other.created_),
      cleanup_slot_(std::exchange(other.cleanup_slot_, -1)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    abandon();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    folder_ = std::move(other.folder_);
    temporary_name_ = std::move(other.temporary_name_);
    temporary_path_ = std::move(other.temporary_path_);
    replaced_name_ = std::move(other.replaced_name_);
    replaces_existing_file_ = other.replaces_existing_file_;
    installed_ = other.installed_;
    exchanged_ = other.exchanged_;
    created_ = other.created_;
    cleanup_slot_ = std::exchange(other.cleanup_slot_, -1);
  }
  return *this;
}

ReplacingFile::~ReplacingFile() { abandon(); }

void ReplacingFile::abandon() noexcept {
  file_ = FileDescriptor();
  if (cleanup_slot_ >= 0) {
    CleanupSignalsBlocked blocked;
    ::unlinkat(folder_.get(), temporary_name_.c_str(), 0);
    cleanup_slots[cleanup_slot_].in_use = 0;
    cleanup_slot_ = -1;
  }
  folder_ = FileDescriptor();
}

void ReplacingFile::write(const char* data, std::size_t size) {
  write_all(file_.get(), data, size, path_);
}

void ReplacingFile::flush_to_disk() {
  const std::string what = "cannot write " + in_quotes(path_);
  if (!file_.is_open()) throw Error(what + ": the file is already closed");
  // Without the syncs, a crash soon after the rename could leave an empty file in place of the
  // user's only copy.
  if (cleanup_slot_ >= 0 && replaces_existing_file_ && ::fsync(file_.get()) != 0) {
    throw_system_error(what, errno);
  }
  file_.close(path_);
}

void ReplacingFile::commit() {
  flush_to_disk();
  if (cleanup_slot_ < 0) return;
  {
    CleanupSignalsBlocked blocked;
    if (::renameat(folder_.get(), temporary_name_.c_str(), folder_.get(), replaced_name_.c_str()) !=
        0) {
      throw_system_error("cannot replace " + in_quotes(path_), errno);
    }
    cleanup_slots[cleanup_slot_].in_use = 0;
    cleanup_slot_ = -1;
  }
  // The new content is in place once the rename is done: reporting a failed sync of the folder
  // as a failed run would have an in-place edit run twice. So the sync is only attempted.
  if (replaces_existing_file_) ::fsync(folder_.get());
  folder_ = FileDescriptor();
}

void ReplacingFile::install() {
  if (cleanup_slot_ < 0) return;
  const int folder = folder_.get();
  const char* temporary = temporary_name_.c_str();
  const char* replaced = replaced_name_.c_str();
  if (replaces_existing_file_) {
    if (::renameat2(folder, temporary, folder, replaced, RENAME_EXCHANGE) == 0) {
      installed_ = exchanged_ = true;
      return;
    }
    // A filesystem without exchange still takes a plain rename, which cannot be undone; so does
    // a file removed since create().
    if (errno != EINVAL && errno != ENOENT) {
      throw_system_error("cannot replace " + in_quotes(path_), errno);
    }
  }
  struct stat existing;
  if (::fstatat(folder, replaced, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    created_ = false;
  } else if (errno == ENOENT) {
    created_ = true;
  } else {
    // Taken for a path where none stood, the file there would be lost to an undo.
    throw_system_error("cannot replace " + in_quotes(path_), errno);
  }
  if (::renameat(folder, temporary, folder, replaced) != 0) {
    throw_system_error("cannot replace " + in_quotes(path_), errno);
  }
  installed_ = true;
}

bool ReplacingFile::put_back() noexcept {
  if (!installed_) return true;
  installed_ = false;
  const int folder = folder_.get();
  if (exchanged_) {
    // The new content goes back under the temporary name, which abandon() removes.
    return ::renameat2(folder, temporary_name_.c_str(), folder, replaced_name_.c_str(),
                       RENAME_EXCHANGE) == 0 ||
           keep_old_content();
  }
  // Renamed back rather than removed: the path is free again at once, and a removal that fails
  // later leaves only the hidden temporary file.
  if (created_) {
    return ::renameat(folder, replaced_name_.c_str(), folder, temporary_name_.c_str()) == 0;
  }
  errno = EOPNOTSUPP;  // overwritten without exchange: the old content is gone
  return false;
}

bool ReplacingFile::keep_old_content() noexcept {
  const int error = errno;
  cleanup_slots[cleanup_slot_].in_use = 0;
  cleanup_slot_ = -1;
  errno = error;
  return false;
}

int ReplacingFile::finish_install() noexcept {
  if (cleanup_slot_ < 0) return 0;
  int error = 0;
  if (exchanged_ && ::unlinkat(folder_.get(), temporary_name_.c_str(), 0) != 0) error = errno;
  cleanup_slots[cleanup_slot_].in_use = 0;
  cleanup_slot_ = -1;
  // As in commit(): the new content is in place, so the sync is only attempted.
  if (replaces_existing_file_) ::fsync(folder_.get());
  return error;
}

std::optional<HiddenNameSearch> ReplacingFile::hidden_name_search() const {
  if (!folder_.is_open()) return std::nullopt;
  // temporary_path_ is the folder, a slash and temporary_name_.
  std::string folder =
      temporary_path_.substr(0, temporary_path_.size() - temporary_name_.size() - 1);
  return HiddenNameSearch{folder_.get(), std::move(folder), replaced_name_, temporary_name_};
}

}  // namespace fasplice
