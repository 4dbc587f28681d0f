#pragma once

#include <signal.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/io/hidden_names.h"
#include "base/io/posix_io.h"

namespace fasplice {

// A file written under a temporary name that replaces `path` only when committed, so that a run
// that fails or is interrupted leaves the old file as it was (users write over their only copy).
// What happens is decided by what `path` opens to, not by how it is spelled (see write_target.h):
//
// - `path` leading to a descriptor N of this process (/dev/stdout, /dev/stderr, /dev/fd/N,
//   /proc/self/fd/N, or a link to one): N is duplicated and written where it stands, at its
//   offset and with its flags (appended to under `>>`), whatever it leads to, a regular file
//   included: never truncated, never replaced. An N that is not open for writing is an Error.
// - `path` a regular file or missing: the temporary file ".<name>.XXXXXX" is created beside it
//   (O_CREAT | O_EXCL, so never through a link); commit() renames it over `path`.
// - `path` a symbolic link to a regular file or to nothing: the link stays; the temporary file
//   goes beside the link's final target and replaces that target (a dangling link gets its target
//   created).
// - `path` opening to anything else that is not a directory (a pipe or a FIFO by name, /dev/null,
//   /dev/full or another device): opened directly for writing, without a temporary file. So is a
//   regular file that another process's /proc link still reaches but no name holds any more (it
//   is truncated first).
// - `path` a directory, or a regular file that the user may not write: an Error.
//
// A replaced file's permission bits (and, where allowed, its owner) are kept; a new file gets
// 0666 & ~umask. While a temporary file exists, every signal whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, real-time signals, ...) removes it
// and then ends the process as the signal would have; a signal that the caller ignores or handles
// is left so. SIGXFSZ and SIGPIPE are ignored process-wide from the first create() on, so that a
// write past RLIMIT_FSIZE or into a pipe whose reader has gone fails with EFBIG or EPIPE and is
// reported, naming `path`, like any write error.
// Every Error names `path` as the caller gave it, with the reason.
class ReplacingFile {
 public:
  [[nodiscard]] static ReplacingFile create(const std::string& path);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Without a successful commit(): closes and removes the temporary file; `path` stays as it was.
  ~ReplacingFile();

  // Writes all `size` bytes.
  void write(const char* data, std::size_t size);

  // Makes the written bytes the content of `path`. When an existing file is replaced, the data and
  // then the folder are synced, so that a crash leaves either the old or the new file. Call once.
  void commit();

  // The temporary file, open for reading and writing, while one is written (so that the writer
  // can write at any place in it); -1 where the path is written directly.
  int temporary_file_descriptor() const { return cleanup_slot_ >= 0 ? file_.get() : -1; }
  const std::string& path() const { return path_; }

 private:
  friend class OutputGroup;  // commits several files as one (see output_group.h)

  // Holds back, for its lifetime, the signals that remove temporary files, so that the table of
  // temporary files and the files on disk change together.
  class CleanupSignalsBlocked {
   public:
    CleanupSignalsBlocked();
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

   private:
    sigset_t previous_;
  };

  ReplacingFile() = default;
  void abandon() noexcept;

  // The steps of a commit that OutputGroup takes for several files at once:
  // Syncs (where an existing file is replaced) and closes the written file.
  void flush_to_disk();
  // Puts the temporary file in place: exchanged with the file it replaces, whose old content the
  // temporary name then holds, or renamed where there was none. Nothing to do for a path written
  // directly. The cleanup signals must be blocked.
  void install();
  // Undoes install(); false (with errno set) where the path could not be put back (its old content
  // then stays under temporary_path_, where there still is one). The cleanup signals must be
  // blocked.
  bool put_back() noexcept;
  // After every file of the group was installed: removes the old content and syncs the folder.
  // Returns 0, or the error that left the old content under temporary_path_.
  int finish_install() noexcept;
  // The look for hidden files of other runs beside the replaced file (see find_hidden_files);
  // none for a path written directly.
  std::optional<HiddenNameSearch> hidden_name_search() const;
  // Leaves the temporary file (holding the old content) where it is; returns false.
  bool keep_old_content() noexcept;

  std::string path_;  // as given by the caller: the name in every message
  FileDescriptor file_;
  // Replacing mode only: the folder of the temporary file and of the file it replaces.
  FileDescriptor folder_;
  std::string temporary_name_;
  std::string temporary_path_;  // for messages
  std::string replaced_name_;
  bool replaces_existing_file_ = false;
  bool installed_ = false;
  bool exchanged_ = false;  // installed by exchange: the temporary name holds the old content
  bool created_ = false;    // installed where no file stood
  int cleanup_slot_ = -1;   // >= 0 while the temporary file exists
};

}  // namespace fasplice
