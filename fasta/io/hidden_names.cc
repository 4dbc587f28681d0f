/*
 * Makes hidden names and finds them again in a folder. Both directions share one prefix builder,
 * suffix alphabet and suffix length, so these must change together or the search misses names that
 * were made here.
 */
#include "fasta/io/hidden_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string_view>

namespace fasplice {
namespace {

constexpr std::string_view kSuffixCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

// ".NAME.", within NAME_MAX once the suffix is added.
std::string hidden_prefix(const std::string& name) {
  std::string prefix = ".";  // appended: GCC 12 warns falsely (-Wrestrict) on "." + std::string
  // The 2 stands for the two dots. With a NAME_MAX of 255, at most 247 bytes of the name stay: 1 +
  // 247 + 1 + 6 = 255.
  prefix.append(name, 0, NAME_MAX - kSuffixLength - 2).append(".");
  return prefix;
}

}  // namespace

std::string random_hidden_name(const std::string& name) {
  static std::mt19937_64 generator{std::random_device{}()};
  std::string hidden = hidden_prefix(name);
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    hidden += kSuffixCharacters[generator() % kSuffixCharacters.size()];
  }
  return hidden;
}

std::vector<std::string> hidden_names_in(int folder_fd, const std::string& name) {
  std::vector<std::string> names;
  // A descriptor of its own, because closedir() closes the one given to fdopendir(); the caller's
  // folder_fd stays open.
  const int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* folder = ::fdopendir(listing);
  if (folder == nullptr) {
    ::close(listing);
    return names;
  }
  const std::string prefix = hidden_prefix(name);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view entry_name = entry->d_name;
    // For "a" only 9-byte entries pass, so ".a.b.Abc123", a hidden name of "a.b", is not taken for
    // one of "a".
    if (entry_name.size() == prefix.size() + kSuffixLength && entry_name.starts_with(prefix) &&
        entry_name.find_first_not_of(kSuffixCharacters, prefix.size()) == std::string_view::npos) {
      names.emplace_back(entry_name);
    }
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fasplice
