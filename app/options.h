#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/edit_request.h"
#include "base/io/error.h"

namespace fasplice {

// A usage error; what() is the one-line error text, without the usage line and without the
// program name, e.g. "argument -start/--start: invalid integer value: '12a'".
class UsageError : public Error {
 public:
  using Error::Error;
};

struct CommandLine {
  bool help_requested = false;
  bool version_requested = false;
  // The option table of one run: each option fills one field of the request (-in/--input the
  // input, -is/--insert the insert, and so on; see the table in options.cc).
  EditRequest args;
};

// Parses the arguments after the program name, from left to right. Returns help_requested or
// version_requested as soon as -h/--help or -version/--version is met, leaving the rest
// unchecked. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// "-chain/--chain" for the key "chain": how messages name an option (the keys are those of the
// table in options.cc: "input", "insert", "output", ...).
std::string option_label(std::string_view key);

// "usage: fasplice [-h] -in INPUT ...", one line without a line feed.
std::string usage_line();

// The usage line, the description and one entry per option; ends with a line feed.
std::string help_text();

// "fasplice X.Y.Z" and a line feed, with the version of the project's build.
std::string version_text();

// The forms of one option, as the help text lists them.
struct OptionForms {
  std::string_view short_form;  // "-in"
  std::string_view long_form;   // "--input"
  bool takes_value = false;
};

// Every option, -h and -version first, in the order of the help text: what the manual page, the
// README and the bash completion must each name.
std::vector<OptionForms> option_forms();

}  // namespace fasplice
