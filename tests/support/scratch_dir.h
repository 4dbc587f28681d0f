/*
 * Helpers for tests that touch the disk: whole-file reads and writes, directory listings, captured
 * error messages, a self-deleting folder, and a forked child whose result comes back as text. The
 * fixture at the end owns one such folder, so a derived test gets its files removed when the
 * fixture object is destroyed.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/io/error.h"

namespace fasplice::testing_support {

// A file that cannot be opened reads as an empty string, the same as an empty file;
// ScratchDir::exists tells the two apart.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Names in `folder`, hidden ones included, sorted.
inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting lets tests compare against a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// The message of the Error that `action` throws, or "no error".
inline std::string error_of(const std::function<void()>& action) {
  // Only Error is caught; an exception of another type passes through to the caller.
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

// A fresh folder under the test temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = ::testing::TempDir() + "fasplice_test_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time, while the first object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string folder() const { return path_.string(); }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::string& content) const {
    write_file(path(name), content);
    return path(name);
  }

  static std::string read(const std::string& file) { return read_file(file); }

  static bool exists(const std::string& file) {
    std::error_code ignored;
    // Only not_found counts as absent. A status that fails for another reason, such as a denied
    // permission, has type none and so yields true.
    return std::filesystem::symlink_status(file, ignored).type() !=
           std::filesystem::file_type::not_found;
  }

  std::size_t entry_count() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_),
                                                  std::filesystem::directory_iterator()));
  }

  // Temporary files are hidden files beside their target.
  std::size_t hidden_entry_count() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      // The bool adds 0 or 1: a folder holding "a" and ".b" gives 1.
      count += entry.path().filename().string().starts_with('.');
    }
    return count;
  }

 private:
  std::filesystem::path path_;
};

// Runs `body` in a forked child and returns the text it returned.
inline std::string run_in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::string result = body();
    std::size_t written = 0;
    while (written < result.size()) {
      // A write may accept only part of the text, so the loop resumes after the bytes already
      // taken.
      const ssize_t put = ::write(pipe_fds[1], result.data() + written, result.size() - written);
      if (put <= 0) ::_exit(2);
      written += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The pipe is drained to its end before waitpid: a child with more text than the pipe holds
  // blocks until someone reads, and waiting first would hang both.
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return result;
}

// A test fixture with a scratch folder of its own.
class ScratchDirTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }

  ScratchDir scratch_;
  // Must stay below scratch_, since members are initialized in declaration order and this one
  // reads the finished folder's path.
  const std::string folder_ = scratch_.folder();
};

}  // namespace fasplice::testing_support
