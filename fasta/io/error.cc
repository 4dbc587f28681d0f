/*
 * Turns a system error number into an Error carrying its reason.
 */
#include "fasta/io/error.h"

#include <cstring>

namespace fasplice {

void throw_system_error(const std::string& what, int err) {
  throw Error(what + ": " + std::strerror(err));
}

}  // namespace fasplice
