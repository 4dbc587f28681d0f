/*
 * Applies a batch of file replacements and removals with a rollback. commit() moves through three
 * stages: work that may fail while no path has changed yet, the renames, which are undone in
 * reverse when one throws, and the cleanup, whose failures become notes instead of errors. Two
 * counters record how far the renames got and drive the rollback. The search for leftovers comes
 * last and only adds to the notes.
 */
#include "base/io/output_group.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/io/error.h"
#include "base/io/removed_file.h"

namespace fasplice {
namespace {

// Reads errno, so it has to be called before anything else can change the value that the failed
// put_back() left.
std::string could_not_put_back(const std::string& path, const std::string& old_content_path) {
  std::string message =
      "; and " + in_quotes(path) + " could not be put back (" + std::strerror(errno) + ")";
  if (!old_content_path.empty())
    message += ": its old content is in " + in_quotes(old_content_path);
  return message;
}

std::string left_behind(const std::string& hidden_path, int error, const std::string& path) {
  return "could not remove " + in_quotes(hidden_path) + " (" + std::strerror(error) +
         "); it holds the old content of " + in_quotes(path);
}

std::string found_beside(const std::string& hidden_path, const std::string& path) {
  return in_quotes(hidden_path) + " is a temporary file of " + in_quotes(path) +
         " that an earlier run left behind (or that another run is writing now); it is left as it "
         "is";
}

}  // namespace

void OutputGroup::add(ReplacingFile&& file) { files_.push_back(std::move(file)); }

void OutputGroup::remove_when_committed(std::string path) {
  stale_paths_.push_back(std::move(path));
}

std::vector<std::string> OutputGroup::commit() {
  // Taken out, so that the temporary files are gone when commit() returns or throws.
  std::vector<ReplacingFile> files = std::move(files_);
  std::vector<RemovedFile> removed;
  // The list is emptied by the exchange, so a second commit() does not remove these paths again.
  for (std::string& path : std::exchange(stale_paths_, {})) removed.emplace_back(std::move(path));
  // Every file is flushed before the first rename, so an error here, such as a full disk, needs no
  // rollback.
  for (ReplacingFile& file : files) file.flush_to_disk();
  std::vector<std::string> notes;
  {
    ReplacingFile::CleanupSignalsBlocked blocked;
    // Each counts completed steps only: the step that throws is not included. If
    // files[2].install() throws, installed is 2, and files 1 and 0 are put back, in that order.
    std::size_t set_aside = 0, installed = 0;
    try {
      for (; set_aside < removed.size(); ++set_aside) removed[set_aside].set_aside();
      for (; installed < files.size(); ++installed) files[installed].install();
    } catch (const Error& error) {
      std::string message = error.what();
      while (installed-- > 0) {
        ReplacingFile& file = files[installed];
        if (!file.put_back()) {
          // Only after an exchange does the temporary path hold the old content; otherwise the
          // message names no place for it.
          const bool old_content_kept = !file.temporary_path_.empty() && file.exchanged_;
          message += could_not_put_back(file.path(), old_content_kept ? file.temporary_path_ : "");
        }
      }
      // Removed paths were set aside first, so they come back last.
      while (set_aside-- > 0) {
        RemovedFile& file = removed[set_aside];
        if (!file.put_back()) message += could_not_put_back(file.path(), file.hidden_path());
      }
      throw Error(message);
    }
    for (ReplacingFile& file : files) {
      // A nonzero result is an error number. The new content is already in place by now, so it is
      // reported and the loop goes on.
      if (const int error = file.finish_install()) {
        notes.push_back(left_behind(file.temporary_path_, error, file.path()));
      }
    }
    for (RemovedFile& file : removed) {
      if (const int error = file.finish()) {
        notes.push_back(left_behind(file.hidden_path(), error, file.path()));
      }
    }
  }
  std::vector<HiddenNameSearch> searches;
  std::vector<std::string> searched_paths;
  auto search = [&](const auto& file) {
    // A file without a search adds to neither list, which keeps searches and searched_paths the
    // same length; found[i] below belongs to searched_paths[i].
    if (std::optional<HiddenNameSearch> beside = file.hidden_name_search()) {
      searches.push_back(std::move(*beside));
      searched_paths.push_back(file.path());
    }
  };
  for (const ReplacingFile& file : files) search(file);
  for (const RemovedFile& file : removed) search(file);
  const std::vector<std::vector<std::string>> found = find_hidden_files(searches);
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const std::string& hidden : found[i]) {
      notes.push_back(found_beside(hidden, searched_paths[i]));
    }
  }
  return notes;
}

}  // namespace fasplice
