#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/io/posix_io.h"

namespace fasplice {

// Advisory locks (flock, exclusive) on the folders that receive a run's replaced files, held for
// the lifetime of the object, so that a second run that writes into one of them waits until the
// first has ended: two runs never mix their outputs, nor an edit in place the file and its index.
//
// The folders are locked in one order (by device and inode, each once however it is spelled), so
// that two runs never wait for each other. Where a folder is locked by another process,
// `before_waiting` is called with its path (once, for the first such folder), and the constructor
// waits. A folder that cannot be opened or locked (missing, unreadable, on a filesystem without
// locks) is passed over: the lock only orders runs, and what the run then does with the folder
// reports its own errors.
class FolderLocks {
 public:
  FolderLocks(const std::vector<std::string>& folders,
              const std::function<void(const std::string& folder)>& before_waiting);

 private:
  std::vector<FileDescriptor> held_;
};

}  // namespace fasplice
