#pragma once

#include "app/options.h"

namespace fasplice {

// One edit: opens the input and the insert file, splices their first records and writes the
// output. Everything the output needs is read before the output file is opened. Throws Error.
void run(const Args& args);

}  // namespace fasplice
