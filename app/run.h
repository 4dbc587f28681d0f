#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace fasplice {

// One edit: opens the input and the insert file, splices their first records and writes the
// output, streaming the residues from the inputs into the output's temporary file; with the
// optional options, also the chain file and the lifted annotation. Every output changes only once
// all of them are written. Returns notes for the user (such as why no chain was written). Throws
// Error.
std::vector<std::string> run(const Args& args);

}  // namespace fasplice
