#pragma once

#include <stdexcept>
#include <string>

namespace fasplice {

// The one error type of the tool: its message says what failed and where (file, record, line,
// and the system's reason when there is one). Only the program entry prints it.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<what>: <strerror(err)>", for failures of system calls.
[[noreturn]] void throw_system_error(const std::string& what, int err);

}  // namespace fasplice
