#pragma once

#include "app/options.h"

namespace fasplice {

// One edit: opens the input and the insert file, splices their first records and writes the
// output, streaming the residues from the inputs into the output's temporary file; the output path
// changes only once the whole file is written. Throws Error.
void run(const Args& args);

}  // namespace fasplice
