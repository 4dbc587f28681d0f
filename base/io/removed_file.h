#pragma once

#include <optional>
#include <string>

#include "base/io/hidden_names.h"
#include "base/io/posix_io.h"

namespace fasplice {

// True where `path` holds a regular file, or a symbolic link to one or to nothing: an output that
// a run may replace or remove. False where nothing stands there, or something else that a run
// never replaces or removes (a FIFO, a device, a folder). Throws Error naming `path` where it
// cannot be told (an error other than those of status_if_present that mean absence).
bool holds_output_file(const std::string& path);

// A file that an OutputGroup removes as one of the steps of its commit: an output that the run
// does not write and that must not stay beside those it writes (an index of the content that was
// there before, the chain of an earlier run). Like the other steps it can be undone until the
// last one is done: the file is first renamed to a hidden name beside it (see hidden_names.h),
// and removed from there once every output is in place. Only an output file is removed (see
// holds_output_file): a symbolic link itself, not the file that it names; never a FIFO or device.
class RemovedFile {
 public:
  // Opens the folder of `path` (where there is none, there is nothing to remove); throws Error
  // naming `path` where it cannot.
  explicit RemovedFile(std::string path);

  // Renames the file to its hidden name; nothing to do where no output file stands at the path.
  // Where the filesystem cannot rename without replacing, removes it at once, which cannot be
  // undone. Throws Error naming `path`. The cleanup signals (see ReplacingFile) must be blocked.
  void set_aside();
  // Undoes set_aside(); false (with errno set) where the file could not be put back: it then
  // stays under hidden_path().
  bool put_back() noexcept;
  // Removes the file set aside; returns 0, or the error that left it under hidden_path().
  int finish() noexcept;
  // The look for hidden files of other runs beside the path (see find_hidden_files); none where
  // its folder does not exist.
  std::optional<HiddenNameSearch> hidden_name_search() const;

  const std::string& path() const { return path_; }
  std::string hidden_path() const { return folder_path_ + "/" + hidden_name_; }

 private:
  std::string path_;
  std::string folder_path_;
  std::string name_;
  FileDescriptor folder_;
  std::string hidden_name_;  // while set aside
};

}  // namespace fasplice
