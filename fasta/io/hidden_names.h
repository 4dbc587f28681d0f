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

// The entries of the folder open as `folder_fd` that are hidden names of `name`, sorted; none
// where the folder cannot be read.
std::vector<std::string> hidden_names_in(int folder_fd, const std::string& name);

}  // namespace fasplice
