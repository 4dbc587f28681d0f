/*
 * Gives a test its own folder on disk, and helpers to fill and inspect it. The constructor makes
 * the folder and the destructor deletes it, so files last as long as the object. Helpers that take
 * a name resolve it inside the folder, while the static ones take a full path, such as the one
 * write returns.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fasplice::testing_support {

// A fresh folder under the test temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = ::testing::TempDir() + "fasplice_test_XXXXXX";
    // mkdtemp fills in the X's within the string itself, so path_ is set only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::string& content) const {
    // The unnamed stream closes at the end of this statement, so the content is flushed before the
    // path is returned.
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }

  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static bool exists(const std::string& file) {
    std::error_code ignored;
    // Links are not followed: a dangling symlink still exists.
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
      count += entry.path().filename().string().starts_with('.');
    }
    return count;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace fasplice::testing_support
