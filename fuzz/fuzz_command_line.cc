// Fuzz target for the option parser: any argument list (the input split at NUL bytes) is either
// refused with a UsageError or accepted; an accepted list keeps every path as one of its arguments
// or after an '=', and the values it yields, written back as canonical argument lists, parse to
// the same values again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace fasplice::fuzz {
namespace {

[[noreturn]] void fail(const std::string& what, const std::vector<std::string>& arguments) {
  std::fprintf(stderr, "fuzz_command_line: property violated: %s\narguments:", what.c_str());
  for (const std::string& argument : arguments) std::fprintf(stderr, " [%s]", argument.c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

std::vector<std::string> split_at_nul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  if (size == 0) return arguments;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t begin = 0;;) {
    std::size_t nul = bytes.find('\0', begin);
    arguments.emplace_back(bytes.substr(begin, nul - begin));
    if (nul == std::string_view::npos) return arguments;
    begin = nul + 1;
  }
}

bool same_values(const EditRequest& a, const EditRequest& b) {
  return a.input == b.input && a.insert == b.insert && a.start == b.start && a.end == b.end &&
         a.output == b.output && a.from_vcf == b.from_vcf;
}

// A path that stands alone after its option: it must not read as an option.
bool safe_alone(const std::string& path) { return path == "-" || !path.starts_with('-'); }

std::vector<std::vector<std::string>> canonical_lists(const EditRequest& args) {
  if (!args.from_vcf.empty()) {
    // A VCF's variants stand in for the edit's positions, and for the insert where none is given.
    std::vector<std::string> list{"--input=" + args.input, "--output=" + args.output,
                                  "--from-vcf=" + args.from_vcf};
    if (!args.insert.empty()) list.push_back("--insert=" + args.insert);
    return {list};
  }
  const std::string start = std::to_string(args.start), end = std::to_string(args.end);
  std::vector<std::vector<std::string>> lists = {
      {"--input=" + args.input, "--insert=" + args.insert, "--start=" + start, "--end=" + end,
       "--output=" + args.output},
      {"-out=" + args.output, "-end=" + end, "-start=" + start, "-is=" + args.insert,
       "-in=" + args.input},
  };
  if (safe_alone(args.input) && safe_alone(args.insert) && safe_alone(args.output)) {
    // Negative positions stand alone too: they read as values, not options.
    lists.push_back(
        {"-in", args.input, "-is", args.insert, "-start", start, "-end", end, "-out", args.output});
  }
  return lists;
}

// Each path value must come from the arguments: whole, or after the first '='.
bool taken_from(const std::string& value, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == value) return true;
    std::size_t equals = argument.find('=');
    if (equals != std::string::npos && argument.substr(equals + 1) == value) return true;
  }
  return false;
}

void check(const std::vector<std::string>& arguments) {
  CommandLine first;
  try {
    first = parse_command_line(arguments);
  } catch (const UsageError&) {
    return;
  }
  if (first.help_requested || first.version_requested) return;  // the rest is left unchecked
  const EditRequest& args = first.args;
  for (const std::string* path : {&args.input, &args.insert, &args.output, &args.from_vcf}) {
    // The insert and the VCF may be left out (one of them is needed).
    const bool optional = path == &args.insert || path == &args.from_vcf;
    if (optional && path->empty()) continue;
    if (!taken_from(*path, arguments)) fail("a path that no argument holds: " + *path, arguments);
  }
  if (args.insert.empty() && args.from_vcf.empty()) fail("neither an insert nor a VCF", arguments);
  for (const std::vector<std::string>& list : canonical_lists(args)) {
    try {
      CommandLine again = parse_command_line(list);
      if (again.help_requested || again.version_requested || !same_values(again.args, args)) {
        fail("values changed when parsed again", list);
      }
    } catch (const UsageError& error) {
      fail(std::string("canonical list refused: ") + error.what(), list);
    }
  }
}

}  // namespace
}  // namespace fasplice::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fasplice::fuzz::check(fasplice::fuzz::split_at_nul(data, size));
  return 0;
}
