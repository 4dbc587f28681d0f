/*
 * Turns the arguments into one edit run, or into help or version text that ends the program before
 * any path is examined. A run passes path checks, takes its folder locks, then edits. Exit status
 * is 0 on success, 2 for a usage error and 1 for other reported failures.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_edit.h"
#include "app/run_paths.h"
#include "base/io/error.h"
#include "base/io/folder_locks.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void print_error(const std::string& message) {
  std::fprintf(stderr, "fasplice: %s\n", message.c_str());
}

}  // namespace

// The one place where errors become a message and an exit status.
int main(int argc, char** argv) {
  try {
    fasplice::CommandLine command_line =
        fasplice::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (command_line.help_requested) {
      std::fputs(fasplice::help_text().c_str(), stdout);
      // A full disk may show only when the buffered text is flushed, so the flush decides the
      // status.
      return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    if (command_line.version_requested) {
      std::fputs(fasplice::version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    const fasplice::RunPaths planned_paths(command_line.args);
    planned_paths.refuse_index_of_stream();
    // Held until the run ends, from before it reads its inputs.
    const fasplice::FolderLocks locks(
        planned_paths.folders_receiving_outputs(), [](const std::string& folder) {
          print_error("note: waiting for another run that writes into '" + folder + "'");
        });
    // Looked at again once no other run changes them.
    fasplice::RunPaths(command_line.args).refuse_shared_files();
    // The notes print after the whole run has returned; if it throws, none of them appear.
    for (const std::string& note : fasplice::run_edit(command_line.args))
      print_error("note: " + note);
    return 0;
  } catch (const fasplice::UsageError& error) {
    std::fprintf(stderr, "%s\n", fasplice::usage_line().c_str());
    print_error(std::string("error: ") + error.what());
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // Must stand before the handler for std::exception, its base, which would print the library's
    // wording instead.
    print_error("out of memory");
  } catch (const std::exception& error) {
    print_error(error.what());
  }
  return kExitFailure;
}
