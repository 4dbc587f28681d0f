#pragma once

// Runs of the built program for the tests: its exit status, what it printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fasplice::testing_support {

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::optional<rlim_t> file_size_limit = std::nullopt;
  std::optional<uid_t> user = std::nullopt;  // run as this user (needs root)
};

// Runs a shell command in `dir`; its exit status.
inline int shell_in(const ScratchDir& dir, const std::string& command) {
  return std::system(("cd '" + dir.folder() + "' && " + command).c_str());
}

// Runs the program in `dir` with `arguments`.
inline Outcome run_fasplice(const ScratchDir& dir, const std::vector<std::string>& arguments,
                            RunOptions options = {}) {
  const std::string out_path = dir.path(".stdout"), err_path = dir.path(".stderr");
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(FASPLICE_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir.path("").c_str()) != 0) {
      ::_exit(127);
    }
    if (options.file_size_limit) {
      struct rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.user && (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)) {
      ::_exit(126);
    }
    ::execv(FASPLICE_BINARY, argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  outcome.out = ScratchDir::read(out_path);
  outcome.err = ScratchDir::read(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return outcome;
}

}  // namespace fasplice::testing_support
