#pragma once

#include <string>
#include <vector>

#include "base/io/replacing_file.h"

namespace fasplice {

// The outputs of one run, committed as one: each written whole under its temporary name, then all
// put in place together, so that an error leaves every path as it was, or (commit() returning)
// every path new.
//
// commit() first syncs and closes every file (as ReplacingFile::commit() does). Then each path to
// remove is renamed to a hidden name beside it (see RemovedFile), first, so that no crash leaves
// new outputs beside an old one that should be gone; then the files are put in place in the order
// they were added: an existing file is exchanged with its temporary file (renameat2
// RENAME_EXCHANGE), a missing one is created by a rename. Where a step fails, the steps done are
// undone (files exchanged again or renamed back where they were created, removed paths renamed
// back), the temporary files removed, and the Error of the step is thrown. Once all steps are
// done, the old contents and the removed paths are removed from their hidden names. The cleanup
// signals (see ReplacingFile) are held back meanwhile, so that a signal ends the process only
// before the first step or after the last.
//
// What it cannot undo: a path written directly (a pipe, a device) has received its bytes when
// commit() starts; a filesystem without exchange replaces by a plain rename, and a failure after
// it then leaves that file new; a crash between two steps leaves some files new and others old.
class OutputGroup {
 public:
  OutputGroup() = default;
  OutputGroup(const OutputGroup&) = delete;
  OutputGroup& operator=(const OutputGroup&) = delete;

  // Takes a written file, to be committed with the others.
  void add(ReplacingFile&& file);
  // Removes `path` with the commit where it holds an output file (see RemovedFile): an output that
  // the run does not write and that must not stay (an index of the file that was there before, an
  // earlier run's chain).
  void remove_when_committed(std::string path);

  // Returns notes for the user: each old content that could not be removed once the outputs were
  // in place (the outputs are right: no error), and each hidden file of another run found beside
  // an output (see hidden_names.h), which is left as it is.
  std::vector<std::string> commit();

 private:
  std::vector<ReplacingFile> files_;
  std::vector<std::string> stale_paths_;
};

}  // namespace fasplice
