#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fasplice {

// The one error type of the tool: its message says what failed and where (file, record, line,
// and the system's reason when there is one). Only the program entry prints it.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<what>: <strerror(err)>", for failures of system calls.
[[noreturn]] void throw_system_error(const std::string& what, int err);

// Text from outside the program (a path, a name, a value read from a file or given on the command
// line) in single quotes, as every message shows it. Bytes that a terminal cannot show are escaped,
// so that the message stays one line of visible text: \0, \t, \n, \r, \xHH for the other control
// bytes and for bytes that are not UTF-8, and \\ for a backslash.
std::string in_quotes(std::string_view text);
// The same for at most the first `limit` bytes of `text`, with "..." before the closing quote
// when there are more.
std::string in_quotes(std::string_view text, std::size_t limit);

// "line <number>", where a message names a line of a file it names elsewhere.
std::string numbered_line(std::uint64_t line_number);

// "'<path>' line <number>", where a message names a line of a file.
std::string file_line(std::string_view path, std::uint64_t line_number);

// "'<path>' line <number>: <what>".
std::string line_message(std::string_view path, std::uint64_t line_number, std::string_view what);

// Throws Error with line_message().
[[noreturn]] void throw_line_error(std::string_view path, std::uint64_t line_number,
                                   const std::string& what);

}  // namespace fasplice
