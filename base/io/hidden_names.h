#pragma once

#include <string>
#include <vector>

namespace fasplice {

// While the program writes a file NAME, or removes one, it keeps it beside NAME under a hidden
// name ".NAME.XXXXXX": NAME cut to fit NAME_MAX, and XXXXXX six letters or digits (the alphabet of
// mkstemp). A run that cannot remove such a file leaves it; a later run names it (never removes
// it).

// A fresh hidden name for `name`.
std::string random_hidden_name(const std::string& name);

// A look for the hidden files of `name` in the folder open as `folder_fd` (spelled `folder_path`
// in the paths found), but `own`, the one that this run made there.
struct HiddenNameSearch {
  int folder_fd;
  std::string folder_path;
  std::string name;
  std::string own;
};

// For each search, the paths of the hidden files that it finds, sorted; none where its folder
// cannot be read. Each folder is listed once, however many searches look in it.
std::vector<std::vector<std::string>> find_hidden_files(
    const std::vector<HiddenNameSearch>& searches);

}  // namespace fasplice
