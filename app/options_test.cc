#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace fasplice {
namespace {

using Arguments = std::vector<std::string>;

auto fields(const Args& args) {
  return std::tie(args.input, args.insert, args.start, args.end, args.output);
}

std::string joined(const Arguments& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "] ";
  return text;
}

TEST(ParseCommandLine, AcceptsEveryWayOfGivingTheOptions) {
  struct Case {
    Arguments arguments;
    Args expected;
  };
  const std::vector<Case> cases = {
      // Short forms, long forms, any order.
      {{"-in", "a.fa", "-is", "b.fa", "-start", "3", "-end", "6", "-out", "c.fa"},
       {"a.fa", "b.fa", 3, 6, "c.fa"}},
      {{"--output", "c.fa", "--end", "6", "--start", "3", "--insert", "b.fa", "--input", "a.fa"},
       {"a.fa", "b.fa", 3, 6, "c.fa"}},
      // Unique leading parts of either form.
      {{"-in", "a", "-is", "b", "-st", "1", "-e", "2", "-o", "c"}, {"a", "b", 1, 2, "c"}},
      {{"--inp", "a", "--ins", "b", "--s", "1", "--en", "2", "--out", "c"}, {"a", "b", 1, 2, "c"}},
      // Values joined by '=' to full forms and to leading parts of long forms.
      {{"-in=a", "--insert=b", "-start=5", "--st=-5", "-end=7", "--e=8", "--o=c"},
       {"a", "b", -5, 8, "c"}},
      // Only the first '=' separates; the rest belongs to the value.
      {{"-in=x=y", "-is", "b", "-start", "0", "-end", "0", "-out", "c"}, {"x=y", "b", 0, 0, "c"}},
      // Signed positions, leading zeros and the ends of the 64-bit range.
      {{"-in", "a", "-is", "b", "-start", "-5", "-end", "+7", "-out", "c"}, {"a", "b", -5, 7, "c"}},
      {{"-in", "a", "-is", "b", "-start", "-0", "-end", "007", "-out", "c"}, {"a", "b", 0, 7, "c"}},
      {{"-in", "a", "-is", "b", "-start", "-9223372036854775808", "-end", "9223372036854775807",
        "-out", "c"},
       {"a", "b", INT64_MIN, INT64_MAX, "c"}},
      // The last of repeated options wins.
      {{"--start", "7", "-in", "a", "-is", "b", "-end", "1", "-out", "c", "--start", "9"},
       {"a", "b", 9, 1, "c"}},
      {{"-in", "a", "-in", "z", "-is", "b", "-start", "1", "-end", "2", "-out", "c"},
       {"z", "b", 1, 2, "c"}},
      // Paths: a lone '-' is a file name, a dash-led path with a blank is a value, a dash-led
      // path can be joined by '=', an empty path is accepted as given.
      {{"-in", "-", "-is", "-my insert.fa", "-start", "1", "-end", "2", "-out", "-"},
       {"-", "-my insert.fa", 1, 2, "-"}},
      {{"--input=-a.fa", "-is=-b c", "-start", "1", "-end", "2", "-out=--c.fa"},
       {"-a.fa", "-b c", 1, 2, "--c.fa"}},
      {{"-in", "", "-is=", "-start", "1", "-end", "2", "--output="}, {"", "", 1, 2, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const CommandLine command_line = parse_command_line(c.arguments);
    EXPECT_FALSE(command_line.help_requested);
    EXPECT_EQ(fields(command_line.args), fields(c.expected));
  }
}

TEST(ParseCommandLine, RejectsBadCommandLinesWithAOneLineMessage) {
  struct Case {
    Arguments arguments;
    std::string message;
  };
  const Arguments rest = {"-is", "b", "-end", "2", "-out", "c"};
  auto with_rest = [&](Arguments arguments) {
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
  };
  const std::vector<Case> cases = {
      // Missing options are all named together, in table order.
      {{},
       "the following arguments are required: -in/--input, -is/--insert, -start/--start, "
       "-end/--end, -out/--output"},
      {{"-end", "2", "-in", "a"},
       "the following arguments are required: -is/--insert, -start/--start, -out/--output"},
      // Positions that are no 64-bit decimal integers.
      {with_rest({"-in", "a", "-start", "12a"}),
       "argument -start/--start: invalid integer value: '12a'"},
      {with_rest({"-in", "a", "--start=", "1"}),
       "argument -start/--start: invalid integer value: ''"},
      {{"-end", "-", "-in", "a"}, "argument -end/--end: invalid integer value: '-'"},
      {{"-end", "+", "-in", "a"}, "argument -end/--end: invalid integer value: '+'"},
      {{"-end", "+-5"}, "argument -end/--end: invalid integer value: '+-5'"},
      {{"-end", " 5"}, "argument -end/--end: invalid integer value: ' 5'"},
      {{"-end", "0x10"}, "argument -end/--end: invalid integer value: '0x10'"},
      {{"-end", "1e3"}, "argument -end/--end: invalid integer value: '1e3'"},
      {{"-end", "9223372036854775808"},
       "argument -end/--end: invalid integer value: '9223372036854775808' (outside the 64-bit "
       "range)"},
      {{"-start", "-9223372036854775809"},
       "argument -start/--start: invalid integer value: '-9223372036854775809' (outside the "
       "64-bit range)"},
      // An option followed by another option-like argument, or by nothing, has no value.
      {{"-in", "-out", "x"}, "argument -in/--input: expected one argument"},
      {{"-start", "--5"}, "argument -start/--start: expected one argument"},
      {{"-start", "-5.5"}, "argument -start/--start: expected one argument"},
      {{"-is", "-x"}, "argument -is/--insert: expected one argument"},
      {with_rest({"-in", "a", "-start", "1", "--out"}),
       "argument -out/--output: expected one argument"},
      // Leading parts that fit two options, and a shortened short form joined by '='.
      {{"-i", "a"}, "ambiguous option: -i could match -in, -is"},
      {{"--in", "a"}, "ambiguous option: --in could match --input, --insert"},
      {{"--in=a"}, "ambiguous option: --in could match --input, --insert"},
      {{"-st=5"},
       "argument -start/--start: a shortened single-dash form takes its value from the next "
       "argument, not after '=': '-st=5'"},
      // Arguments that match no option: positionals, unknown options and '--'.
      {with_rest({"-in", "a", "-start", "1", "extra"}), "unrecognized argument: 'extra'"},
      {{"-in", "a", ""}, "unrecognized argument: ''"},
      {{"-in", "a", "-5"}, "unrecognized argument: '-5'"},
      {{"-x"}, "unrecognized argument: '-x'"},
      {{"--inputs", "a"}, "unrecognized argument: '--inputs'"},
      {{"-input", "a"}, "unrecognized argument: '-input'"},
      {{"--", "-in", "a"}, "unrecognized argument: '--'"},
      {{"--help=yes"}, "argument -h/--help: takes no value: '--help=yes'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    try {
      parse_command_line(c.arguments);
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
  }
}

TEST(ParseCommandLine, HelpWinsOnceSeenButNotOverEarlierErrors) {
  const std::vector<Arguments> asking_for_help = {
      {"-h"}, {"--help"}, {"--he"}, {"-in", "a", "-h"}, {"-h", "-start", "12a", "--bogus", "-i"},
  };
  for (const Arguments& arguments : asking_for_help) {
    SCOPED_TRACE(joined(arguments));
    EXPECT_TRUE(parse_command_line(arguments).help_requested);
  }
  try {
    parse_command_line({"-start", "12a", "-h"});
    ADD_FAILURE() << "no usage error";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "argument -start/--start: invalid integer value: '12a'");
  }
}

TEST(UsageLine, ListsEveryOptionInTableOrder) {
  EXPECT_EQ(usage_line(),
            "usage: fasplice [-h] -in INPUT -is INSERT -start START -end END -out OUTPUT");
}

TEST(HelpText, GivesUsageDescriptionAndEveryOptionWithItsHelp) {
  EXPECT_EQ(help_text(),
            "usage: fasplice [-h] -in INPUT -is INSERT -start START -end END -out OUTPUT\n"
            "\n"
            "replace and insert a new subsequence at a specific position in a single-fasta file\n"
            "\n"
            "  -h, --help\n"
            "      show this help text and exit\n"
            "  -in INPUT, --input INPUT\n"
            "      input single-fasta file\n"
            "  -is INSERT, --insert INSERT\n"
            "      input single-fasta file with the sequence to insert\n"
            "  -start START, --start START\n"
            "      position in the fasta file after which to remove the subsequence to insert a "
            "new sequence\n"
            "  -end END, --end END\n"
            "      end position for replacement in the fasta file after which the original "
            "sequence stays the same\n"
            "  -out OUTPUT, --output OUTPUT\n"
            "      output fasta file\n");
}

}  // namespace
}  // namespace fasplice
