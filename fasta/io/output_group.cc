/*
 * Takes a set of written files through flush, install and finish, completing each phase for all
 * files before the next begins. A failed flush therefore stops the commit before any install, and
 * a failed install undoes the earlier ones. The group is empty after commit(), whether it returns
 * or throws.
 */
#include "fasta/io/output_group.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fasta/io/error.h"

namespace fasplice {

void OutputGroup::add(ReplacingFile&& file) { files_.push_back(std::move(file)); }

void OutputGroup::remove_when_committed(std::string path) {
  stale_paths_.push_back(std::move(path));
}

void OutputGroup::commit() {
  // Taken out, so that the temporary files are gone when commit() returns or throws.
  std::vector<ReplacingFile> files = std::move(files_);
  const std::vector<std::string> stale_paths = std::move(stale_paths_);
  for (ReplacingFile& file : files) file.flush_to_disk();
  {
    ReplacingFile::CleanupSignalsBlocked blocked;
    for (std::size_t installed = 0; installed < files.size(); ++installed) {
      try {
        files[installed].install();
      } catch (const Error& error) {
        std::string message = error.what();
        // Goes backwards from the file before the failed one: a failure at index 2 puts back 1,
        // then 0. Failures to put back only extend the message, so the remaining files still get
        // their turn.
        while (installed-- > 0) {
          ReplacingFile& file = files[installed];
          if (!file.put_back()) {
            message += "; and " + in_quotes(file.path()) + " could not be put back (" +
                       std::strerror(errno) + ")";
            if (!file.temporary_path_.empty() && file.exchanged_) {
              message += ": its old content is in " + in_quotes(file.temporary_path_);
            }
          }
        }
        throw Error(message);
      }
    }
    for (ReplacingFile& file : files) file.finish_install();
  }
  for (const std::string& path : stale_paths) ::unlink(path.c_str());
}

}  // namespace fasplice
