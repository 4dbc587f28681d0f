/*
 * Makes the hidden names of temporary files and finds such names again in a folder. Both
 * directions build the front part with hidden_prefix(), so a name made here is recognised later
 * even where the visible name had to be cut. The search groups its requests by the real folder,
 * splits each fitting entry into prefix and suffix, and looks the prefix up among the wanted ones.
 * Results stay matched to the requests by index.
 */
#include "base/io/hidden_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace fasplice {
namespace {

constexpr std::string_view kSuffixCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

// ".NAME.", within NAME_MAX once the suffix is added.
std::string hidden_prefix(const std::string& name) {
  std::string prefix = ".";  // appended: GCC 12 warns falsely (-Wrestrict) on "." + std::string
  // Two dots and the suffix take 8 bytes: with a NAME_MAX of 255, up to 247 bytes of the name
  // stay, and 1 + 247 + 1 + 6 is 255 again.
  prefix.append(name, 0, NAME_MAX - kSuffixLength - 2).append(".");
  return prefix;
}

// Calls `found(entry, prefix)` for each entry of the folder open as `folder_fd` that has the form
// of a hidden name; none where the folder cannot be read.
template <typename Found>
void list_hidden_names(int folder_fd, const Found& found) {
  // Opened anew because closedir() closes the descriptor it reads from, while folder_fd must stay
  // open.
  const int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* folder = ::fdopendir(listing);
  if (folder == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    // The shortest match has nine bytes, such as ".a.Xy12Z9". The dot before the suffix is not
    // tested here; the prefixes looked up by the caller end in one, which settles it.
    if (name.size() > kSuffixLength + 2 && name.starts_with('.') &&
        name.find_first_not_of(kSuffixCharacters, name.size() - kSuffixLength) ==
            std::string_view::npos) {
      found(name, name.substr(0, name.size() - kSuffixLength));
    }
  }
  ::closedir(folder);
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

std::vector<std::vector<std::string>> find_hidden_files(
    const std::vector<HiddenNameSearch>& searches) {
  // The searches of each folder, by the folder's device and inode.
  std::map<std::pair<dev_t, ino_t>, std::vector<std::size_t>> folders;
  for (std::size_t i = 0; i < searches.size(); ++i) {
    struct stat info;
    // A folder whose fstat() fails joins no group, so its search keeps an empty result.
    if (::fstat(searches[i].folder_fd, &info) == 0)
      folders[{info.st_dev, info.st_ino}].push_back(i);
  }
  std::vector<std::vector<std::string>> found(searches.size());
  for (const auto& [folder, indexes] : folders) {
    // Several searches can share a prefix: the same name twice, or long names cut to the same
    // bytes.
    std::unordered_multimap<std::string, std::size_t> by_prefix;
    for (const std::size_t i : indexes) by_prefix.emplace(hidden_prefix(searches[i].name), i);
    list_hidden_names(
        searches[indexes.front()].folder_fd, [&](std::string_view entry, std::string_view prefix) {
          const auto [first, last] = by_prefix.equal_range(std::string(prefix));
          for (auto match = first; match != last; ++match) {
            const HiddenNameSearch& search = searches[match->second];
            if (entry != search.own) {
              found[match->second].push_back(search.folder_path + "/" + std::string(entry));
            }
          }
        });
  }
  // readdir() promises no order.
  for (std::vector<std::string>& paths : found) std::sort(paths.begin(), paths.end());
  return found;
}

}  // namespace fasplice
