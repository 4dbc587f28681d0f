/*
 * Feeds command lines to the parser as lists of strings and checks the outcome from two sides: a
 * good line by the fields of the parsed request, a bad one by the exact text of the UsageError it
 * throws. The cases stand in tables walked by loops with EXPECT and ADD_FAILURE, so a failed row
 * does not hide the rows after it, and joined() puts the row's arguments into the failure trace.
 * Helpers build a complete command line of one edit and append the options under test, so that an
 * error comes from those options. The last tests hold the usage, help and version texts to the
 * letter. No state passes from one test to another, so their order does not matter.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fasplice {
namespace {

using Arguments = std::vector<std::string>;

// The five options every run takes.
struct Five {
  // The tables fill this struct by position, so the member order is part of their meaning: {"a",
  // "b", 3, 6, "c"} is input, insert, start, end, output. Swapping two members of one type would
  // still compile and silently change what the rows say.
  std::string input, insert;
  std::int64_t start, end;
  std::string output;
};

// Ties references to the members, so that two results compare one by one with ==. The tuple copies
// nothing and must not outlive `args`.
auto fields(const EditRequest& args) {
  return std::tie(args.input, args.insert, args.start, args.end, args.output);
}
// Must list the same members in the same order as the overload above, or the comparison would set
// unrelated fields against each other.
auto fields(const Five& args) {
  return std::tie(args.input, args.insert, args.start, args.end, args.output);
}

// The brackets keep empty arguments and blanks visible in a failure trace: {"-is", "", "b c"}
// becomes "[-is] [] [b c] ".
std::string joined(const Arguments& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "] ";
  return text;
}

TEST(ParseCommandLine, TakesTheWholeGenomeOptions) {
  // --rec and --rev are about as short as these two can get: --re fits both of them and --report
  // as well, so the parser would call it ambiguous.
  const EditRequest record = parse_command_line({"-in", "a", "-is", "b", "-start", "1", "-end", "2",
                                                 "-out", "c", "--rec=chr6", "--rev"})
                                 .args;
  EXPECT_EQ(record.record, "chr6");
  EXPECT_TRUE(record.reverse_complement);
  EXPECT_TRUE(record.batch.empty());
  // No -start or -end is given, and none is missed: with a table of edits the positions come from
  // its lines.
  const EditRequest table =
      parse_command_line({"-in", "a", "-is", "b", "-out", "c", "--ba", "edits.tsv"}).args;
  EXPECT_EQ(table.batch, "edits.tsv");
  EXPECT_FALSE(table.reverse_complement);
  EXPECT_TRUE(table.record.empty());
  // The full short form, the full long form and a leading part of each. The command line carries
  // -lift because -gene is refused without it, and -ann because -lift in turn needs -ann or -add.
  for (const char* form : {"-gene", "--gene", "-g", "--ge"}) {
    const EditRequest gene =
        parse_command_line({"-in", "a", "-is", "b", "-start", "1", "-end", "2", "-out", "c", "-ann",
                            "x.gtf", "-lift", "y.gtf", form, "GFP"})
            .args;
    EXPECT_EQ(gene.gene, "GFP") << form;
  }
}

TEST(ParseCommandLine, AcceptsEveryWayOfGivingTheOptions) {
  struct Case {
    Arguments arguments;
    Five expected;
  };
  // In the row with values joined by '=', start and end are each given twice in different forms:
  // -start=5 then --st=-5 leaves -5, and -end=7 then --e=8 leaves 8, so repeats are matched by
  // option and not by spelling. The row that ends with start 9 and end 1 is accepted too: the
  // parser does not compare the two positions.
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
      // path can be joined by '='.
      {{"-in", "-", "-is", "-my insert.fa", "-start", "1", "-end", "2", "-out", "-"},
       {"-", "-my insert.fa", 1, 2, "-"}},
      {{"--input=-a.fa", "-is=-b c", "-start", "1", "-end", "2", "-out=--c.fa"},
       {"-a.fa", "-b c", 1, 2, "--c.fa"}},
  };
  for (const Case& c : cases) {
    // Lives until the end of the loop body, so it labels the failures of this row and no other.
    SCOPED_TRACE(joined(c.arguments));
    const CommandLine command_line = parse_command_line(c.arguments);
    EXPECT_FALSE(command_line.help_requested);
    EXPECT_EQ(fields(command_line.args), fields(c.expected));
  }
}

TEST(ParseCommandLine, RejectsBadCommandLinesWithAOneLineMessage) {
  struct Case {
    // Some rows hold raw bytes as hex escapes. In C++ such an escape runs on for as long as hex
    // digits follow: in "dr\xffop" it ends at the 'o', but a letter from a to f in that place
    // would be swallowed. The expected messages double the backslash because there the escape is
    // visible text.
    Arguments arguments;
    std::string message;
  };
  // Leaves out -in and -start, which the rows supply themselves.
  const Arguments rest = {"-is", "b", "-end", "2", "-out", "c"};
  // Appends `rest` behind the row's own arguments, and the order counts. In the row that ends with
  // "--out" the next argument becomes "-is", so the missing value is one cut off by another option
  // rather than by the end of the line. `arguments` is taken by value, so the insert changes a
  // copy.
  auto with_rest = [&](Arguments arguments) {
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
  };
  // Rows without with_rest lack required options and still expect the message about the one bad
  // argument: the check for missing options comes after all arguments have been read. A dash-led
  // argument counts as a value by its shape, not its size: "-9223372036854775809" is taken by
  // -start and then refused as out of range, while "-5.5" and "--5" look like options, so -start
  // is left without a value. The first error met is the one reported: after "--start=" the stray
  // "1" is not mentioned.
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
      // A table of edits holds the positions: they, the record and the strand conflict with it.
      {{"-bat", "t", "-in", "a", "-is", "b", "-out", "c", "-start", "1"},
       "argument -start/--start: not allowed with argument -bat/--batch"},
      {{"--batch=t", "-in", "a", "-is", "b", "-out", "c", "-rc"},
       "argument -rc/--reverse-complement: not allowed with argument -bat/--batch"},
      {{"-bat", "t", "-in", "a", "-is", "b", "-out", "c", "--rec", "chr1"},
       "argument -rec/--record: not allowed with argument -bat/--batch"},
      {{"-bat", "t", "-in", "a", "-is", "b", "-out", "c", "--gene=GFP"},
       "argument -gene/--gene: not allowed with argument -bat/--batch"},
      {with_rest({"-in", "a", "-start", "1", "-gene", "GFP"}),
       "argument -gene/--gene needs -lift/--lifted-annotation"},
      {{"-bat", "t", "-in", "a", "-out", "c"},
       "the following arguments are required: -is/--insert"},
      {{"-rc=yes"}, "argument -rc/--reverse-complement: takes no value: '-rc=yes'"},
      {{"-r", "x"}, "ambiguous option: -r could match -rec, -rc"},
      // Flags take no value, in any form.
      {{"--help=yes"}, "argument -h/--help: takes no value: '--help=yes'"},
      {{"-h="}, "argument -h/--help: takes no value: '-h='"},
      {{"--version=x"}, "argument -version/--version: takes no value: '--version=x'"},
      {{"-version=1"}, "argument -version/--version: takes no value: '-version=1'"},
      {{"-ver=x"}, "argument -version/--version: takes no value: '-ver=x'"},
      // Bytes that a terminal cannot show are escaped, a line feed too.
      {{"-start", "1\x01"}, "argument -start/--start: invalid integer value: '1\\x01'"},
      {{"-in", "a", "-x\x1b[0m"}, "unrecognized argument: '-x\\x1b[0m'"},
      {{"-in", "a", "b\nc"}, "unrecognized argument: 'b\\nc'"},
      {{"--partial", "dr\xffop"},
       "argument -part/--partial: invalid choice: 'dr\\xffop' (choose from 'split', 'drop', "
       "'stretch')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    try {
      // The result is dropped: returning at all is the failure, which the next line records. An
      // exception of another type is not caught here and fails the whole test.
      parse_command_line(c.arguments);
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
      // Guards the table as well as the parser: a row whose expected message held a real line feed
      // would pass the comparison above but fail here.
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
  }
}

// An empty value (an unset variable in a script: --batch "$TABLE") names no file and no record: it
// must not count as given for one check and as left out for another.
TEST(ParseCommandLine, RefusesAnEmptyValueForEveryOptionThatTakesOne) {
  // Holds neither -start nor -end, so this line alone would be refused for missing options. The
  // expected messages about the empty value therefore also show that it is reported before the
  // check for required options, and that an empty -batch value is not quietly treated as if the
  // option had been left out.
  const Arguments whole = {"-in", "a", "-is", "b", "-out", "c", "-ann", "g.gtf", "-lift", "n.gtf"};
  const struct {
    // `reason` is the tail of the message. Options that take a number or a choice report the empty
    // string through their own value check, the others share one wording.
    std::string short_form, long_form, reason;
  } options[] = {
      {"-in", "--input", "the value is empty"},
      {"-is", "--insert", "the value is empty"},
      {"-start", "--start", "invalid integer value: ''"},
      {"-end", "--end", "invalid integer value: ''"},
      {"-out", "--output", "the value is empty"},
      {"-thr", "--threads", "invalid integer value: ''"},
      {"-chain", "--chain", "the value is empty"},
      {"-undo", "--undo-chain", "the value is empty"},
      {"-ann", "--annotation", "the value is empty"},
      {"-lift", "--lifted-annotation", "the value is empty"},
      {"-add", "--add-annotation", "the value is empty"},
      {"-rec", "--record", "the value is empty"},
      {"-bat", "--batch", "the value is empty"},
      {"-part", "--partial", "invalid choice: '' (choose from 'split', 'drop', 'stretch')"},
      {"-gene", "--gene", "the value is empty"},
  };
  for (const auto& option : options) {
    // Separate, joined to the short form, joined to the long form; before and after the others.
    for (const Arguments& empty : std::vector<Arguments>{
             {option.short_form, ""}, {option.short_form + "="}, {option.long_form + "="}}) {
      // With the empty value first, a later good one may repeat the option, as in -in "" ... -in
      // a. The last of repeated options would win, yet the empty value must still be refused.
      for (const bool first : {true, false}) {
        Arguments arguments = first ? empty : whole;
        // Both conditional expressions must test the same flag: the pair of iterators has to come
        // from one vector, or the insert is undefined.
        arguments.insert(arguments.end(), first ? whole.begin() : empty.begin(),
                         first ? whole.end() : empty.end());
        SCOPED_TRACE(joined(arguments));
        try {
          parse_command_line(arguments);
          ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
          // The message names the option by both full forms, whichever spelling was typed.
          EXPECT_EQ(std::string(error.what()), "argument " + option.short_form + "/" +
                                                   option.long_form + ": " + option.reason);
        }
      }
    }
  }
}

TEST(ParseCommandLine, HelpAndVersionWinOnceSeenButNotOverEarlierErrors) {
  enum Request { kHelp, kVersion };
  // The lines lack required options and some have errors after the flag, such as 12a for -start or
  // the unknown --bogus. They pass because the parser stops at the flag and looks at nothing
  // behind it.
  const std::vector<std::pair<Arguments, Request>> cases = {
      {{"-h"}, kHelp},
      {{"--help"}, kHelp},
      {{"--he"}, kHelp},
      {{"-in", "a", "-h"}, kHelp},
      {{"-h", "-start", "12a", "--bogus", "-i"}, kHelp},
      {{"-version"}, kVersion},
      {{"--version"}, kVersion},
      {{"-v"}, kVersion},
      {{"--vers"}, kVersion},
      {{"-in", "a", "--version", "-start", "12a", "--bogus"}, kVersion},
      // The first one met wins.
      {{"-h", "--version"}, kHelp},
      {{"-version", "-h"}, kVersion},
  };
  for (const auto& [arguments, request] : cases) {
    SCOPED_TRACE(joined(arguments));
    const CommandLine command_line = parse_command_line(arguments);
    // Both flags are compared for each row, so "-h --version" must leave version_requested false
    // as well as set help_requested.
    EXPECT_EQ(command_line.help_requested, request == kHelp);
    EXPECT_EQ(command_line.version_requested, request == kVersion);
  }
  // The reverse order: arguments are handled from left to right, so the bad -start value throws
  // before the flag is reached.
  for (const char* flag : {"-h", "--version"}) {
    SCOPED_TRACE(flag);
    try {
      parse_command_line({"-start", "12a", flag});
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), "argument -start/--start: invalid integer value: '12a'");
    }
  }
}

// What one argument names when followed by a value: an option's key, "help", "version",
// "ambiguous" or "none".
std::string meaning_of(const std::string& argument) {
  // None of these values is 7, so a field that holds 7 afterwards was set by the appended pair.
  // This relies on the last of repeated options winning: "--st" followed by "7" replaces start 1,
  // and the answer is "start".
  Arguments arguments = {"-in", "a", "-is", "b", "-start", "1", "-end", "2", "-out", "c"};
  arguments.insert(arguments.end(), {argument, "7"});
  try {
    const CommandLine command_line = parse_command_line(arguments);
    // Must come before the fields are read: after a flag the "7" behind it is not examined, and no
    // field would show what was named.
    if (command_line.help_requested) return "help";
    if (command_line.version_requested) return "version";
    const EditRequest& args = command_line.args;
    if (args.input == "7") return "input";
    if (args.insert == "7") return "insert";
    if (args.start == 7) return "start";
    if (args.end == 7) return "end";
    if (args.output == "7") return "output";
    // Reached when the argument names an option outside the five, such as -thr. The text matches
    // no expected meaning, so the comparison in the calling test fails and prints it.
    return "no option took the value";
  } catch (const UsageError& error) {
    // Any usage error other than an ambiguous option counts as "none", so the caller sees no
    // difference between an unknown option and a refused value.
    return std::string(error.what()).starts_with("ambiguous option") ? "ambiguous" : "none";
  }
}

// -version came after the others: every leading part of their forms must name what it named
// before, and what was ambiguous or unknown must stay so.
TEST(ParseCommandLine, LeadingPartsOfTheFirstOptionsKeepTheirMeaning) {
  // The second of each pair must be spelled as meaning_of() returns it. The table stands for the
  // first options alone, so options added later do not belong in it; with them the test would lose
  // its fixed point of comparison.
  const std::vector<std::pair<std::string, std::string>> first_forms = {
      {"-h", "help"},    {"--help", "help"},     {"-in", "input"},    {"--input", "input"},
      {"-is", "insert"}, {"--insert", "insert"}, {"-start", "start"}, {"--start", "start"},
      {"-end", "end"},   {"--end", "end"},       {"-out", "output"},  {"--output", "output"},
  };
  // Works out the expected meaning from the table alone, without the parser: a full form names its
  // option, otherwise the part must lead the forms of exactly one option.
  auto meaning_among_first_forms = [&](const std::string& part) -> std::string {
    // "-" and "--" lead many forms but name no option. Without this line they would come out as
    // "ambiguous" and not as "none".
    if (part.find_first_not_of('-') == std::string::npos) return "none";
    std::set<std::string> leading;
    for (const auto& [form, option] : first_forms) {
      // A full form decides at once, before the options it might lead are counted.
      if (form == part) return option;
      // Collects options, not forms: "-i" leads -in and -is and gives two entries, hence
      // "ambiguous"; "--inp" leads --input alone and gives "input".
      if (form.starts_with(part)) leading.insert(option);
    }
    if (leading.empty()) return "none";
    return leading.size() == 1 ? *leading.begin() : "ambiguous";
  };
  // A set, because forms share their beginnings: "-", "--", "-i" and "--in" among others would
  // come up more than once.
  std::set<std::string> parts;
  for (const auto& [form, option] : first_forms) {
    for (std::size_t length = 1; length <= form.size(); ++length)
      parts.insert(form.substr(0, length));
  }
  // The table yields 44 different parts. The bound stops the test if the table or the loop shrinks
  // so far that the comparison below would prove little.
  ASSERT_GT(parts.size(), 40u);
  for (const std::string& part : parts) {
    EXPECT_EQ(meaning_of(part), meaning_among_first_forms(part)) << part;
  }
}

// A command line of one edit that parses, with `extra` after it.
Arguments after_five(const Arguments& extra) {
  Arguments arguments = {"-in", "a", "-is", "b", "-start", "1", "-end", "2", "-out", "c"};
  // The extra options go last. They can thus override the five, and an option without its value,
  // such as a lone -undo, meets the end of the command line.
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

TEST(ParseCommandLine, TakesTheOptionalOutputsInEveryForm) {
  struct Case {
    Arguments extra;
    std::int64_t threads;
    // Filled by position like the other tables: chain, annotation, lifted, added. The last row
    // gives -add and -lift without -ann, which is allowed because -lift needs one of the two
    // sources and not both.
    std::string chain, annotation, lifted, added;
  } cases[] = {
      {{}, 1, "", "", "", ""},
      {{"-thr", "2", "-chain", "x.chain"}, 2, "x.chain", "", "", ""},
      {{"--threads=3", "--chain", "y"}, 3, "y", "", "", ""},
      {{"-ann", "g.gtf", "-lift", "n.gtf"}, 1, "", "g.gtf", "n.gtf", ""},
      {{"--an", "g.gff3", "--lifted=n.gff3", "--ad", "c.gff3"},
       1,
       "",
       "g.gff3",
       "n.gff3",
       "c.gff3"},
      {{"-add", "c.bed", "--lifted-annotation", "n.bed", "--th", "4", "--ch=z"},
       4,
       "z",
       "",
       "n.bed",
       "c.bed"},
  };
  for (const Case& c : cases) {
    const Arguments arguments = after_five(c.extra);
    SCOPED_TRACE(joined(arguments));
    const EditRequest args = parse_command_line(arguments).args;
    // The extra options must leave the five basic ones as they were.
    EXPECT_EQ(fields(args), fields(Five{"a", "b", 1, 2, "c"}));
    EXPECT_EQ(std::tie(args.threads, args.chain, args.annotation, args.lifted_annotation,
                       args.add_annotation),
              std::tie(c.threads, c.chain, c.annotation, c.lifted, c.added));
  }
}

TEST(ParseCommandLine, RefusesOptionalOutputsThatDoNotGoTogether) {
  // Each line is complete without its extra part, so a refusal stems from the pairing or the
  // range. 0 and 257 lie just outside the thread range of 1 to 256. "-a" is matched against
  // single-dash forms, which is why its message lists -ann and -add but not the long forms.
  const struct {
    Arguments extra;
    std::string message;
  } cases[] = {
      {{"-ann", "g.gtf"}, "argument -lift/--lifted-annotation is required with -ann/--annotation"},
      {{"-add", "c.gtf"},
       "argument -lift/--lifted-annotation is required with -add/--add-annotation"},
      {{"-lift", "n.gtf"},
       "argument -lift/--lifted-annotation needs -ann/--annotation or -add/--add-annotation"},
      {{"-thr", "0"}, "argument -thr/--threads: must be from 1 to 256: '0'"},
      {{"--threads", "257"}, "argument -thr/--threads: must be from 1 to 256: '257'"},
      {{"-a", "x"}, "ambiguous option: -a could match -ann, -add"},
  };
  for (const auto& c : cases) {
    const Arguments arguments = after_five(c.extra);
    SCOPED_TRACE(joined(arguments));
    try {
      parse_command_line(arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// The usage error of a single edit's command line with `extra` after it, or "accepted".
std::string usage_error_after_five(const Arguments& extra) {
  const Arguments arguments = after_five(extra);
  try {
    parse_command_line(arguments);
  } catch (const UsageError& error) {
    return error.what();
  }
  // No expected message reads like this, so a line that parses by mistake shows up as a plain
  // difference of two strings.
  return "accepted";
}

TEST(ParseCommandLine, TakesTheUndoChainAndTheIndexSwitchInEveryForm) {
  // Long forms may be shortened and still joined by '=': --undo=z is a leading part of
  // --undo-chain. A shortened single-dash form takes its value from the next argument, so "-un",
  // "x" works while "-un=x" is among the refusals below. The row with -chain checks that its value
  // does not end up in undo_chain.
  const struct {
    Arguments extra;
    std::string undo_chain;
    bool with_index;
  } cases[] = {
      {{}, "", false},
      {{"-undo", "back.chain", "-wi"}, "back.chain", true},
      {{"--with-index", "--undo-chain=u"}, "u", true},
      {{"--un", "x", "-chain", "y"}, "x", false},
      {{"-un", "x", "--w"}, "x", true},
      {{"--undo=z", "-w"}, "z", true},
  };
  for (const auto& c : cases) {
    const Arguments arguments = after_five(c.extra);
    SCOPED_TRACE(joined(arguments));
    const EditRequest args = parse_command_line(arguments).args;
    EXPECT_EQ(args.undo_chain, c.undo_chain);
    EXPECT_EQ(args.with_index, c.with_index);
  }
  // The temporary vector lives until the loop ends, so the bound references stay valid in its
  // body.
  for (const auto& [extra, message] : std::vector<std::pair<Arguments, std::string>>{
           {{"-wi=yes"}, "argument -wi/--with-index: takes no value: '-wi=yes'"},
           {{"--with=1"}, "argument -wi/--with-index: takes no value: '--with=1'"},
           {{"-un=x"},
            "argument -undo/--undo-chain: a shortened single-dash form takes its value from the "
            "next argument, not after '=': '-un=x'"},
           {{"--u", "x"}, "ambiguous option: --u could match --undo-chain, --use-haplotype"},
           {{"-undo"}, "argument -undo/--undo-chain: expected one argument"},
       }) {
    SCOPED_TRACE(joined(extra));
    EXPECT_EQ(usage_error_after_five(extra), message);
  }
}

// -fx and -dry in every form; the leading parts that were ambiguous or named another option
// before them still do.
TEST(ParseCommandLine, TakesTheReportAndTheDryRunInEveryForm) {
  // "-re" names -rec alone, since -rc parts from it at the second letter and --report has the
  // short form -fx. Its double-dash twin "--re" leads three long forms and is refused below.
  const struct {
    Arguments extra;
    std::string report;
    bool dry_run;
    std::string record;
  } cases[] = {
      {{}, "", false, ""},
      {{"-fx", "r.tsv", "-dry"}, "r.tsv", true, ""},
      {{"--report=r.gz", "--dry-run"}, "r.gz", true, ""},
      {{"--rep", "x", "-d"}, "x", true, ""},
      {{"-fx", "x", "--d", "-re", "chr1"}, "x", true, "chr1"},
  };
  for (const auto& c : cases) {
    const Arguments arguments = after_five(c.extra);
    SCOPED_TRACE(joined(arguments));
    const EditRequest args = parse_command_line(arguments).args;
    EXPECT_EQ(args.report, c.report);
    EXPECT_EQ(args.dry_run, c.dry_run);
    EXPECT_EQ(args.record, c.record);
  }
  for (const auto& [extra, message] : std::vector<std::pair<Arguments, std::string>>{
           {{"-dry=yes"}, "argument -dry/--dry-run: takes no value: '-dry=yes'"},
           {{"-fx"}, "argument -fx/--report: expected one argument"},
           {{"--re", "x"},
            "ambiguous option: --re could match --record, --reverse-complement, --report"},
       }) {
    SCOPED_TRACE(joined(extra));
    EXPECT_EQ(usage_error_after_five(extra), message);
  }
}

// The options added after the first ones. No leading part of their forms (past the dashes) is a
// form or an abbreviation that an earlier option accepted, so every command line that parsed
// before means what it meant; and no form of theirs is the whole leading part of another form.
TEST(ParseCommandLine, LaterFormsShareNoLeadingPartWithAnyOtherForm) {
  // Options are listed by long form. One that is missing here counts as an earlier option: its own
  // forms are then not checked, but the listed ones are checked against it.
  const std::set<std::string_view> later = {
      "--new-record",    "--undo-chain",    "--with-index", "--from-vcf", "--for-sample",
      "--use-haplotype", "--keep-filtered", "--report",     "--dry-run",  "--match-arms"};
  const std::vector<OptionForms> forms = option_forms();
  std::vector<OptionForms> earlier;
  for (const OptionForms& option : forms) {
    if (!later.contains(option.long_form)) earlier.push_back(option);
  }
  // A misspelt name removes nothing from `earlier`, so the two sizes add up to one more than the
  // number of options.
  EXPECT_EQ(earlier.size() + later.size(), forms.size()) << "a name in `later` is not an option";
  // Whether `part` named an option on an earlier command line: a form in full, or the leading
  // part of one form alone.
  const auto accepted_before = [&](std::string_view part) {
    std::size_t leading = 0;
    for (const OptionForms& option : earlier) {
      for (std::string_view form : {option.short_form, option.long_form}) {
        if (form == part) return true;
        // Counts forms over the whole table of earlier options, so two or more hits mean the part
        // was ambiguous and zero that it was unknown; in both cases no earlier command line could
        // use it.
        if (form.starts_with(part)) ++leading;
      }
    }
    return leading == 1;
  };
  for (const OptionForms& option : forms) {
    if (!later.contains(option.long_form)) continue;
    for (std::string_view form : {option.short_form, option.long_form}) {
      const std::size_t dashes = form.find_first_not_of('-');
      // Starts one character past the dashes, as dashes alone name nothing. For "--report"
      // `dashes` is 2 and the first part is "--r": it leads --record and --reverse-complement, so
      // it was ambiguous and may be shared. "--rep" leads no earlier form. The last round takes
      // the form in full.
      for (std::size_t length = dashes + 1; length <= form.size(); ++length) {
        const std::string_view part = form.substr(0, length);
        EXPECT_FALSE(accepted_before(part)) << part << " named an earlier option";
      }
      for (const OptionForms& other : forms) {
        // A form leads itself, so an option is not compared with its own forms.
        if (other.long_form == option.long_form) continue;
        for (std::string_view other_form : {other.short_form, other.long_form}) {
          // Both directions are needed because a full form wins over a leading part: if one form
          // led another, typing it could no longer be an abbreviation of the longer one. A shared
          // beginning is fine: -fv, -fs and -fx share "-f" and none leads another.
          EXPECT_FALSE(other_form.starts_with(form)) << form << " leads " << other_form;
          EXPECT_FALSE(form.starts_with(other_form)) << other_form << " leads " << form;
        }
      }
    }
  }
}

TEST(ParseCommandLine, TakesSplitDropOrStretchForCutTranscriptsAndNothingElse) {
  // Without the option the result is kSplit. Repeats in different forms follow the rule of the
  // last one, as in the row that goes from stretch to drop and back.
  const struct {
    Arguments extra;
    PartialFeatures partial;
  } accepted[] = {
      {{}, PartialFeatures::kSplit},
      {{"-part", "drop"}, PartialFeatures::kDrop},
      {{"--partial=drop", "-part", "split"}, PartialFeatures::kSplit},
      {{"--par", "drop"}, PartialFeatures::kDrop},
      {{"-p", "drop"}, PartialFeatures::kDrop},
      {{"--partial", "stretch", "-part", "drop", "--partial=stretch"}, PartialFeatures::kStretch},
  };
  for (const auto& c : accepted) {
    const Arguments arguments = after_five(c.extra);
    SCOPED_TRACE(joined(arguments));
    EXPECT_EQ(parse_command_line(arguments).args.partial, c.partial);
  }
  // Option names may be shortened but values may not: "stretc" is refused although it leads only
  // one choice, and so is "Drop", as letter case counts.
  for (const Arguments& extra :
       std::vector<Arguments>{{"-part", "Drop"}, {"--partial="}, {"-part", "stretc"}}) {
    const Arguments arguments = after_five(extra);
    SCOPED_TRACE(joined(arguments));
    try {
      parse_command_line(arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      // A row of one argument stands for an empty joined value, as in "--partial=". A row with
      // text after the '=' would need its value taken from there, since this line would expect ''.
      const std::string value = extra.size() > 1 ? extra[1] : "";
      EXPECT_EQ(std::string(error.what()), "argument -part/--partial: invalid choice: '" + value +
                                               "' (choose from 'split', 'drop', 'stretch')");
    }
  }
}

// The options of a single edit stand together, as the alternative to a table of edits.
TEST(UsageLine, ListsEveryOptionInTableOrder) {
  // Neighbouring string literals are joined with nothing between them, so the blank that separates
  // two options has to stand inside one of the pieces. Where the pieces break has no meaning. The
  // line has no line feed at its end; the help text adds its own.
  EXPECT_EQ(
      usage_line(),
      "usage: fasplice [-h] -in INPUT -is INSERT (((-start START -end END | -match MATCH-ARMS) "
      "[-rec "
      "RECORD] | -new NEW-RECORD) [-rc] [-gene GENE] | -bat BATCH) -out OUTPUT [-thr THREADS] "
      "[-chain CHAIN] "
      "[-ann ANNOTATION] "
      "[-lift LIFTED-ANNOTATION] [-add ADD-ANNOTATION] [-part PARTIAL] [-undo UNDO-CHAIN] [-wi]"
      " [-fv FROM-VCF] [-fs FOR-SAMPLE] [-uh USE-HAPLOTYPE] [-kf] [-fx REPORT] [-dry]");
}

TEST(HelpText, GivesUsageDescriptionAndEveryOptionWithItsHelp) {
  // Opens with the same usage line, so a change of an option there has to be made in both tests.
  // After a blank line, the description and another blank line, each option takes two lines: its
  // forms indented by two blanks, its help by six. The placeholder is the long form in capitals,
  // such as NEW-RECORD for --new-record, and the text ends in a line feed.
  EXPECT_EQ(
      help_text(),
      "usage: fasplice [-h] -in INPUT -is INSERT (((-start START -end END | -match MATCH-ARMS) "
      "[-rec "
      "RECORD] | -new NEW-RECORD) [-rc] [-gene GENE] | -bat BATCH) -out OUTPUT [-thr THREADS] "
      "[-chain CHAIN] "
      "[-ann ANNOTATION] "
      "[-lift LIFTED-ANNOTATION] [-add ADD-ANNOTATION] [-part PARTIAL] [-undo UNDO-CHAIN] [-wi]"
      " [-fv FROM-VCF] [-fs FOR-SAMPLE] [-uh USE-HAPLOTYPE] [-kf] [-fx REPORT] [-dry]\n"
      "\n"
      "replace and insert a new subsequence at a specific position in a single-fasta file\n"
      "\n"
      "  -h, --help\n"
      "      show this help text and exit\n"
      "  -version, --version\n"
      "      show the program's version and exit\n"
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
      "      output fasta file\n"
      "  -thr THREADS, --threads THREADS\n"
      "      threads that compress a BGZF output (one whose name ends in .gz, .bgz or .bgzf); "
      "default 1\n"
      "  -chain CHAIN, --chain CHAIN\n"
      "      also write a UCSC chain file that maps the old residues of every record to the new "
      "ones, one chain a record (the first record alone without -rec or -bat)\n"
      "  -ann ANNOTATION, --annotation ANNOTATION\n"
      "      GFF3, GTF or BED annotation of the input to lift through the edits\n"
      "  -lift LIFTED-ANNOTATION, --lifted-annotation LIFTED-ANNOTATION\n"
      "      where to write the lifted annotation; features that cannot follow go to "
      "LIFTED-ANNOTATION.unmapped\n"
      "  -add ADD-ANNOTATION, --add-annotation ADD-ANNOTATION\n"
      "      annotation of the insert, placed at the cut in the lifted annotation (with -bat, "
      "each insert record's features, by record name, at every edit that puts it in)\n"
      "  -rec RECORD, --record RECORD\n"
      "      the record to edit (the first word of its header) instead of the first one; every "
      "other record is written unchanged\n"
      "  -rc, --reverse-complement\n"
      "      put the insert in reverse-complemented, on the minus strand\n"
      "  -bat BATCH, --batch BATCH\n"
      "      tab-separated table of edits applied in one run, one a line: record, start, end, "
      "insert record or '.', and optionally strand and name (start and end '.' add the insert "
      "as a new record named in the record column, or with the insert '.' remove that record); "
      "replaces -start, -end, -rec, -rc, -gene and -new\n"
      "  -part PARTIAL, --partial PARTIAL\n"
      "      split, drop or stretch: what becomes of a transcript whose exons or other parts an "
      "edit removes, trims or cuts; split (default) lifts each of its lines on its own, drop "
      "moves all of them, and its gene where no transcript of it is left, to "
      "LIFTED-ANNOTATION.unmapped, stretch (default with -fv) lifts them as split does but a part "
      "that an insertion or replacement lies inside stays one line over the new residues, and "
      "marks a CDS frameshifted\n"
      "  -gene GENE, --gene GENE\n"
      "      name of a gene, transcript and exon written into the lifted annotation over an "
      "insert without features in -add (a table of edits names them in its name column)\n"
      "  -new NEW-RECORD, --new-record NEW-RECORD\n"
      "      add the insert's first record as a new record of this name after the input's "
      "records, which stay as they are; in place of -start, -end and -rec\n"

      "  -undo UNDO-CHAIN, --undo-chain UNDO-CHAIN\n"
      "      also write the UCSC chain file that maps the new residues of every record back to "
      "the old ones (the new genome is the target, the old one the query): the reverse of "
      "-chain\n"
      "  -wi, --with-index\n"
      "      also write the output's .fai (and the .gzi of a BGZF output), as samtools faidx "
      "does, even where none stood beside it; not for an output written into a pipe or "
      "device\n"
      "  -fv FROM-VCF, --from-vcf FROM-VCF\n"
      "      apply the variants of this VCF or BCF (plain, gzip or BGZF; no index needed) to every "
      "record they name: REF gives way to the allele; with -bat too, the table's edits as well; in "
      "place of -is, -start and -end\n"
      "  -fs FOR-SAMPLE, --for-sample FOR-SAMPLE\n"
      "      with -fv, apply the allele of this sample's genotype (on the haplotype of -uh) "
      "instead "
      "of the first ALT; REF and missing alleles are not applied\n"
      "  -uh USE-HAPLOTYPE, --use-haplotype USE-HAPLOTYPE\n"
      "      with -fs, the haplotype of the genotype whose allele is applied: 1 (default) or 2\n"
      "  -kf, --keep-filtered\n"
      "      with -fv, apply the records whose FILTER is neither PASS nor '.' too\n"
      "  -fx REPORT, --report REPORT\n"
      "      also write a tab-separated table of the edits and, with -ann, each feature that an "
      "edit touches with its gene, transcript and effect (deleted, substituted, trimmed, split, "
      "contains the edit, edit in an intron, frameshift); compressed by its name as -out\n"
      "  -dry, --dry-run\n"
      "      plan and check the run as it would go, write the -fx report if asked (else a summary "
      "on standard error) and no other output; the exit status is that of the run\n"
      "  -match MATCH-ARMS, --match-arms MATCH-ARMS\n"
      "      FASTA file of two records, the left and the right homology arm: the edit replaces the "
      "residues between them where the pair matches exactly once (letter case aside; on one "
      "record and strand, at most 100000 residues apart; on the minus strand the insert goes in "
      "reverse-complemented, and -rc turns it back); in place of -start and -end, in -rec only "
      "where given\n");
}

TEST(VersionText, NamesTheProgramAndTheVersionOfTheCMakeProject) {
  // FASPLICE_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to
  // the path at compile time. If the file cannot be opened, `text` stays empty and the ASSERT
  // below ends the test.
  std::ifstream lists(FASPLICE_SOURCE_DIR "/CMakeLists.txt");
  const std::string text{std::istreambuf_iterator<char>(lists), std::istreambuf_iterator<char>()};
  // Searched for letter by letter, so a different spacing or a line break in the project() call
  // makes the test fail even with the right version.
  const std::string project_line = "project(fasplice VERSION ";
  const std::size_t version_at = text.find(project_line);
  // Has to be an ASSERT: npos plus the length of the searched text would wrap round to a small
  // position, and the version would be cut from the wrong place.
  ASSERT_NE(version_at, std::string::npos);
  const std::size_t from = version_at + project_line.size();
  // The version ends at the first blank or closing parenthesis: "project(fasplice VERSION 1.2.3
  // LANGUAGES CXX)" gives "1.2.3". With neither found, the count is so large that substr takes the
  // rest of the file, and the comparison fails.
  const std::string version = text.substr(from, text.find_first_of(" )", from) - from);
  EXPECT_EQ(version_text(), "fasplice " + version + "\n");
  // Three numbers: X.Y.Z.
  EXPECT_EQ(std::ranges::count(version, '.'), 2) << version;
}

}  // namespace
}  // namespace fasplice
