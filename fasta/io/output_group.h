#pragma once

#include <string>
#include <vector>

#include "fasta/io/replacing_file.h"

namespace fasplice {

// The outputs of one run, committed as one: each written whole under its temporary name, then all
// put in place together, so that an error leaves every path as it was, or (commit() returning)
// every path new.
//
// commit() first syncs and closes every file (as ReplacingFile::commit() does), then puts them in
// place in the order they were added: an existing file is exchanged with its temporary file
// (renameat2 RENAME_EXCHANGE), a missing one is created by a rename. Where a step fails, the files
// already put in place are put back (exchanged again, or renamed back where they were created),
// their temporary files removed, and the Error of the step is thrown. Once all are in place, the
// old contents and the stale paths are removed. The cleanup signals (see ReplacingFile) are held
// back meanwhile, so that a signal ends the process only before the first step or after the last.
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
  // Removes `path` (a file or a link), as best it can, once the files are committed: an output
  // that the run cannot write and that must not stay (an index of the file that was there before).
  void remove_when_committed(std::string path);

  void commit();

 private:
  std::vector<ReplacingFile> files_;
  std::vector<std::string> stale_paths_;
};

}  // namespace fasplice
