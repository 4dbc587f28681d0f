#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fasta/io/error.h"

namespace fasplice {

// The option table of one run.
struct Args {
  std::string input;       // -in / --input
  std::string insert;      // -is / --insert
  std::int64_t start = 0;  // -start / --start
  std::int64_t end = 0;    // -end / --end
  std::string output;      // -out / --output
  // Optional; an empty path means not given.
  std::int64_t threads = 1;       // -thr / --threads: compressing threads of a BGZF output
  std::string chain;              // -chain / --chain
  std::string annotation;         // -ann / --annotation
  std::string lifted_annotation;  // -lift / --lifted-annotation
  std::string add_annotation;     // -add / --add-annotation
  // Whole-genome edits: the record to edit instead of the first (every other record is written
  // unchanged), the insert on the minus strand, or a table of edits in place of the positions.
  std::string record;               // -rec / --record
  bool reverse_complement = false;  // -rc / --reverse-complement
  std::string batch;                // -bat / --batch
};

// A usage error; what() is the one-line error text, without the usage line and without the
// program name, e.g. "argument -start/--start: invalid integer value: '12a'".
class UsageError : public Error {
 public:
  using Error::Error;
};

struct CommandLine {
  bool help_requested = false;
  bool version_requested = false;
  Args args;
};

// Parses the arguments after the program name, from left to right. Returns help_requested or
// version_requested as soon as -h/--help or -version/--version is met, leaving the rest
// unchecked. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// "usage: fasplice [-h] -in INPUT ...", one line without a line feed.
std::string usage_line();

// The usage line, the description and one entry per option; ends with a line feed.
std::string help_text();

// "fasplice X.Y.Z" and a line feed, with the version of the project's build.
std::string version_text();

}  // namespace fasplice
