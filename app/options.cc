/*
 * Turns the program's arguments into an EditRequest and builds the usage, help and version texts
 * from the same constant table. Each argument is first classified as a value or an option; an
 * option's value is then converted by the type of the request member its table entry points at,
 * and a flag array notes which entries were given. Once the arguments are read, that array decides
 * which options exclude or excuse one another and which are missing, and the finished request is
 * checked for settings that depend on each other. Entries are identified by address throughout, so
 * code must pass references to them, not copies.
 */
#include "app/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <variant>

namespace fasplice {
namespace {

constexpr std::string_view kProgram = "fasplice";
constexpr std::string_view kDescription =
    "replace and insert a new subsequence at a specific position in a single-fasta file";

// Where an option's value goes; help and version take no value, nor does a switch (a bool).
using Field = std::variant<std::monostate, std::string EditRequest::*, std::int64_t EditRequest::*,
                           bool EditRequest::*, PartialFeatures EditRequest::*>;

// One row of the option table. The rows are filled by position, so the order of the members must
// match the initializers; a trailing "true, true" sets `required` and `single_edit`.
struct Option {
  // Also the name by which option_of() and the lists of replaced options find the row, so it must
  // be unique, and changing it means changing those lookups too.
  std::string_view key;  // in capitals, the placeholder of the value
  std::string_view short_form;
  std::string_view long_form;
  // The alternative held decides both whether the option takes a value and how store() converts
  // it: a member of another type needs its own alternative and its own branch there.
  Field field;
  std::string_view help;
  bool required = true;
  // One of the options of a single edit, which a table of edits (-bat) replaces: required only
  // without it, when `required`, and refused with it.
  bool single_edit = false;
};

// The one table behind parsing, the usage line and the help text, in their order. Forms added
// later begin with no leading part that an earlier form accepts, so that no command line changes
// its meaning.
constexpr std::array<Option, 25> kOptions{{
    {"input", "-in", "--input", &EditRequest::input, "input single-fasta file"},
    {"insert", "-is", "--insert", &EditRequest::insert,
     "input single-fasta file with the sequence to insert"},
    {"start", "-start", "--start", &EditRequest::start,
     "position in the fasta file after which to remove the subsequence to insert a new sequence",
     true, true},
    {"end", "-end", "--end", &EditRequest::end,
     "end position for replacement in the fasta file after which the original sequence stays the "
     "same",
     true, true},
    {"output", "-out", "--output", &EditRequest::output, "output fasta file"},
    {"threads", "-thr", "--threads", &EditRequest::threads,
     "threads that compress a BGZF output (one whose name ends in .gz, .bgz or .bgzf); default 1",
     false},
    {"chain", "-chain", "--chain", &EditRequest::chain,
     "also write a UCSC chain file that maps the old residues of every record to the new ones, "
     "one chain a record (the first record alone without -rec or -bat)",
     false},
    {"annotation", "-ann", "--annotation", &EditRequest::annotation,
     "GFF3, GTF or BED annotation of the input to lift through the edits", false},
    {"lifted-annotation", "-lift", "--lifted-annotation", &EditRequest::lifted_annotation,
     "where to write the lifted annotation; features that cannot follow go to "
     "LIFTED-ANNOTATION.unmapped",
     false},
    {"add-annotation", "-add", "--add-annotation", &EditRequest::add_annotation,
     "annotation of the insert, placed at the cut in the lifted annotation (with -bat, each "
     "insert record's features, by record name, at every edit that puts it in)",
     false},
    {"record", "-rec", "--record", &EditRequest::record,
     "the record to edit (the first word of its header) instead of the first one; every other "
     "record is written unchanged",
     false, true},
    {"reverse-complement", "-rc", "--reverse-complement", &EditRequest::reverse_complement,
     "put the insert in reverse-complemented, on the minus strand", false, true},
    {"batch", "-bat", "--batch", &EditRequest::batch,
     "tab-separated table of edits applied in one run, one a line: record, start, end, insert "
     "record or '.', and optionally strand and name (start and end '.' add the insert as a new "
     "record named in the record column, or with the insert '.' remove that record); replaces "
     "-start, -end, -rec, -rc, -gene and -new",
     false},
    {"partial", "-part", "--partial", &EditRequest::partial,
     "split, drop or stretch: what becomes of a transcript whose exons or other parts an edit "
     "removes, trims or cuts; split (default) lifts each of its lines on its own, drop moves all "
     "of them, and its gene where no transcript of it is left, to LIFTED-ANNOTATION.unmapped, "
     "stretch (default with -fv) lifts them as split does but a part that an insertion or "
     "replacement lies inside stays one line over the new residues, and marks a CDS frameshifted",
     false},
    {"gene", "-gene", "--gene", &EditRequest::gene,
     "name of a gene, transcript and exon written into the lifted annotation over an insert "
     "without features in -add (a table of edits names them in its name column)",
     false, true},
    {"new-record", "-new", "--new-record", &EditRequest::new_record,
     "add the insert's first record as a new record of this name after the input's records, "
     "which stay as they are; in place of -start, -end and -rec",
     false, true},
    {"undo-chain", "-undo", "--undo-chain", &EditRequest::undo_chain,
     "also write the UCSC chain file that maps the new residues of every record back to the old "
     "ones (the new genome is the target, the old one the query): the reverse of -chain",
     false},
    {"with-index", "-wi", "--with-index", &EditRequest::with_index,
     "also write the output's .fai (and the .gzi of a BGZF output), as samtools faidx does, even "
     "where none stood beside it; not for an output written into a pipe or device",
     false},
    {"from-vcf", "-fv", "--from-vcf", &EditRequest::from_vcf,
     "apply the variants of this VCF or BCF (plain, gzip or BGZF; no index needed) to every record "
     "they name: REF gives way to the allele; with -bat too, the table's edits as well; in place "
     "of -is, -start and -end",
     false},
    {"for-sample", "-fs", "--for-sample", &EditRequest::for_sample,
     "with -fv, apply the allele of this sample's genotype (on the haplotype of -uh) instead of "
     "the "
     "first ALT; REF and missing alleles are not applied",
     false},
    {"use-haplotype", "-uh", "--use-haplotype", &EditRequest::haplotype,
     "with -fs, the haplotype of the genotype whose allele is applied: 1 (default) or 2", false},
    {"keep-filtered", "-kf", "--keep-filtered", &EditRequest::keep_filtered,
     "with -fv, apply the records whose FILTER is neither PASS nor '.' too", false},
    {"report", "-fx", "--report", &EditRequest::report,
     "also write a tab-separated table of the edits and, with -ann, each feature that an edit "
     "touches with its gene, transcript and effect (deleted, substituted, trimmed, split, contains "
     "the edit, edit in an intron, frameshift); compressed by its name as -out",
     false},
    {"dry-run", "-dry", "--dry-run", &EditRequest::dry_run,
     "plan and check the run as it would go, write the -fx report if asked (else a summary on "
     "standard error) and no other output; the exit status is that of the run",
     false},
    {"match-arms", "-match", "--match-arms", &EditRequest::match_arms,
     "FASTA file of two records, the left and the right homology arm: the edit replaces the "
     "residues between them where the pair matches exactly once (letter case aside; on one record "
     "and strand, at most 100000 residues apart; on the minus strand the insert goes in "
     "reverse-complemented, and -rc turns it back); in place of -start and -end, in -rec only "
     "where given",
     false, true},
}};

// The options that place a single edit in a record of the input, which -new replaces.
constexpr std::array<std::string_view, 4> kPlacingOptions{"start", "end", "record", "match-arms"};
// The positions of a single edit, which -match replaces.
constexpr std::array<std::string_view, 2> kPositionOptions{"start", "end"};

// The options that a VCF's variants replace.
constexpr std::array<std::string_view, 3> kVcfReplaces{"insert", "start", "end"};

// Tells only which required options a VCF excuses. It does not refuse them: -is may still stand
// beside -fv, while -start and -end are refused there because they are options of a single edit.
bool replaced_by_vcf(const Option& option) {
  return std::ranges::find(kVcfReplaces, option.key) != kVcfReplaces.end();
}

// Covers -match as well as the positions and the record, so -new excludes the arms too. Everything
// positions_the_edit() accepts is also accepted here, which usage_line() relies on to split the
// group into positions and the rest.
bool places_the_edit(const Option& option) {
  return std::ranges::find(kPlacingOptions, option.key) != kPlacingOptions.end();
}

bool positions_the_edit(const Option& option) {
  return std::ranges::find(kPositionOptions, option.key) != kPositionOptions.end();
}

constexpr std::int64_t kMaxThreads = 256;

// This entry and kVersion stand outside kOptions, so they have no index in GivenOptions and the
// check for missing options does not see them, although `required` keeps its default of true.
constexpr Option kHelp{"help", "-h", "--help", std::monostate{}, "show this help text and exit"};
constexpr Option kVersion{"version", "-version", "--version", std::monostate{},
                          "show the program's version and exit"};

// The build passes the version from the CMake project line.
constexpr std::string_view kVersionNumber = FASPLICE_VERSION;

// Their order is the order in which the help text and option_forms() begin.
constexpr std::array kFlags{&kHelp, &kVersion};

// Points at the table entries themselves, built once on first use. The flags are told apart by
// address and the other options are indexed by their distance from kOptions.data(), so copies of
// the entries would break both.
const std::array<const Option*, kFlags.size() + kOptions.size()>& every_option() {
  static const auto options = [] {
    std::array<const Option*, kFlags.size() + kOptions.size()> all{};
    std::ranges::copy(kFlags, all.begin());
    // The lambda must take its argument by reference: the address of a by-value parameter would
    // dangle as soon as the call returned.
    std::ranges::transform(kOptions, all.begin() + kFlags.size(),
                           [](const Option& o) { return &o; });
    return all;
  }();
  return options;
}

bool is_flag(const Option& option) { return std::holds_alternative<std::monostate>(option.field); }
bool is_switch(const Option& option) {
  return std::holds_alternative<bool EditRequest::*>(option.field);
}
// Derived from the type of `field`, so the parser, the help text and option_forms() cannot
// disagree about which options expect a value.
bool takes_value(const Option& option) { return !is_flag(option) && !is_switch(option); }

std::string label(const Option& option) {
  return std::string(option.short_form) + "/" + std::string(option.long_form);
}

// Only letters change: "match-arms" becomes "MATCH-ARMS". The help texts refer to placeholders by
// this spelling, as in LIFTED-ANNOTATION.unmapped.
std::string placeholder(const Option& option) {
  std::string text(option.key);
  // std::toupper is undefined for negative values other than EOF, hence the unsigned char
  // parameter.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Shared by parse_command_line(), for a form that names the option properly ("-dry=1"), and
// why_no_option(), for a shortened one ("-dr=1"), so that both give the same message.
std::string takes_no_value(const Option& flag, std::string_view argument) {
  return "argument " + label(flag) + ": takes no value: " + in_quotes(argument);
}

// Accepts ASCII digits alone, whatever the locale, which matches what std::from_chars reads.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A match together with the spelling that matched, so that as_option() can tell a form written in
// full from a shortened one.
struct Form {
  const Option* option;
  std::string_view text;
};

// The forms that `name` spells in full or, failing that, the forms it is a leading part of.
std::vector<Form> forms_matching(std::string_view name) {
  // Dashes alone lead every form but name none.
  if (name.find_first_not_of('-') == std::string_view::npos) return {};
  // An exact match wins over any longer forms that begin the same way. A name with one dash can
  // lead only short forms and one with two dashes only long forms, so an option enters these lists
  // at most once and two entries mean two different options.
  std::vector<Form> exact, leading;
  for (const Option* option : every_option()) {
    for (std::string_view form : {option->short_form, option->long_form}) {
      if (form == name) {
        exact.push_back({option, form});
      } else if (form.starts_with(name)) {
        leading.push_back({option, form});
      }
    }
  }
  // "--in" returns --input and --insert, which the callers treat as ambiguous; "--inp" returns
  // --input alone; an unknown name returns an empty list.
  return exact.empty() ? leading : exact;
}

// How one argument reads: as a value, or as an option, perhaps with a value joined by '='.
// `problem` says why an argument that reads as an option names none.
struct Reading {
  // Exactly one of three outcomes holds: this is true, or `option` is set, or both are unset and
  // `problem` holds the message.
  bool is_value = false;
  const Option* option = nullptr;
  // A view into the argument read, so the argument must outlive it. It is present but empty for
  // "--input=", which differs from no '=' at all.
  std::optional<std::string_view> joined_value = std::nullopt;
  std::string problem = {};
};

// Gives nothing both for unknown and for ambiguous names; read_argument() then decides whether the
// argument may still be a value, and why_no_option() works out the reason if not.
std::optional<Reading> as_option(std::string_view argument) {
  // The whole argument is tried first. No form contains '=', so an argument with one falls through
  // to the split below.
  if (auto forms = forms_matching(argument); forms.size() == 1) {
    return Reading{.option = forms.front().option};
  }
  // The first '=' ends the name, so a value may contain more of them: "--output=a=b.fa" gives the
  // value "a=b.fa".
  const auto equals = argument.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = argument.substr(0, equals);
  const auto forms = forms_matching(name);
  // A shortened short form takes its value from the next argument only.
  if (forms.size() == 1 && (forms.front().text == name || name.starts_with("--"))) {
    // "-start=5" and "--sta=5" arrive here, the first spelled in full and the second a long form;
    // "-star=5" does not and ends up as an error.
    return Reading{.option = forms.front().option, .joined_value = argument.substr(equals + 1)};
  }
  return std::nullopt;
}

// Expects an argument that as_option() has turned down, and repeats its matching on the part
// before '=' to find out why. For "--in" the message is "ambiguous option: --in could match
// --input, --insert".
std::string why_no_option(std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  const auto forms = forms_matching(name);
  if (forms.size() > 1) {
    std::string message = "ambiguous option: " + std::string(name) + " could match ";
    for (const Form& form : forms) {
      if (&form != &forms.front()) message += ", ";
      message += form.text;
    }
    return message;
  }
  // A single match was turned down only because a short form was both shortened and joined to a
  // value. For an option without a value, the value is the more useful thing to complain about, so
  // that is tested first.
  if (forms.size() == 1) {
    const Option& option = *forms.front().option;
    if (!takes_value(option)) return takes_no_value(option, argument);
    return "argument " + label(option) +
           ": a shortened single-dash form takes its value from the next argument, not after "
           "'=': " +
           in_quotes(argument);
  }
  return "unrecognized argument: " + in_quotes(argument);
}

// Requires at least one digit after the dash and nothing else, so "-5" qualifies but "-" and "-5a"
// do not. A leading '+' needs no such rule, since it does not look like an option.
bool looks_like_negative_number(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-' &&
         std::ranges::all_of(argument.substr(1), is_digit);
}

// Decides without knowing what stands before the argument, so the same text reads the same way in
// option and in value position.
Reading read_argument(std::string_view argument) {
  // An empty argument counts as a value too, which lets it reach store() and be refused there
  // under the name of its option.
  if (!argument.starts_with('-') || argument == "-") return {.is_value = true};
  // Options come before the exceptions below: "--input=a b.fa" must be read as an option with a
  // joined value, although the space in it would otherwise make the whole argument a value.
  if (auto reading = as_option(argument)) return *reading;
  // Lets "-start -5" pass a negative number on to the integer parser, and lets a text with a space
  // or tab that begins with a dash serve as a value when it names no option.
  if (looks_like_negative_number(argument) || argument.find_first_of(" \t") != argument.npos) {
    return {.is_value = true};
  }
  return {.problem = why_no_option(argument)};
}

// Accepts one optional sign followed by digits and nothing else: no spaces, no fraction, no empty
// text. Ranges that depend on the option are checked elsewhere.
std::int64_t parse_integer(const Option& option, std::string_view text) {
  std::string_view digits = text;
  // Only one sign is removed, so "+-5" leaves "-5", whose dash fails the digit test.
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, is_digit)) {
    throw UsageError("argument " + label(option) + ": invalid integer value: " + in_quotes(text));
  }
  // from_chars takes a leading '-' but no '+'.
  const std::string_view number = text.starts_with('+') ? digits : text;
  std::int64_t value = 0;
  // The syntax is already checked, so a failure can only mean that the number does not fit; hence
  // the extra words in the message.
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc{}) {
    throw UsageError("argument " + label(option) + ": invalid integer value: " + in_quotes(text) +
                     " (outside the 64-bit range)");
  }
  return value;
}

// Matches the full lower-case words only; unlike option names, these choices cannot be shortened.
// A new choice must be added to the message as well.
PartialFeatures parse_partial(const Option& option, std::string_view text) {
  if (text == "split") return PartialFeatures::kSplit;
  if (text == "drop") return PartialFeatures::kDrop;
  if (text == "stretch") return PartialFeatures::kStretch;
  throw UsageError("argument " + label(option) + ": invalid choice: " + in_quotes(text) +
                   " (choose from 'split', 'drop', 'stretch')");
}

// Converts by the type of the member and writes it into the request; giving an option twice keeps
// the later value. Flags and switches match no branch, because parse_command_line() handles them
// before it looks for a value.
void store(const Option& option, std::string_view value, EditRequest& args) {
  if (const auto* path = std::get_if<std::string EditRequest::*>(&option.field)) {
    // An unset variable in a script ("--batch $TABLE") must not pass for an option left out.
    if (value.empty()) throw UsageError("argument " + label(option) + ": the value is empty");
    args.*(*path) = value;
  } else if (const auto* position = std::get_if<std::int64_t EditRequest::*>(&option.field)) {
    args.*(*position) = parse_integer(option, value);
  } else if (const auto* rule = std::get_if<PartialFeatures EditRequest::*>(&option.field)) {
    args.*(*rule) = parse_partial(option, value);
  }
}

// The key must be that of an entry in kOptions, since the result of the search is dereferenced
// unchecked; "help" and "version" are not in that table. The reference is to the entry itself,
// which makes the index arithmetic of the callers valid.
const Option& option_of(std::string_view key) {
  return *std::ranges::find(kOptions, key, &Option::key);
}

// "-in INPUT", in brackets where optional.
std::string use_of(const Option& option) {
  // Gives "-in INPUT" for a required option, "[-thr THREADS]" for an optional one and "[-rc]" for
  // a switch.
  std::string use;
  if (!option.required) use.append("[");
  use.append(option.short_form);
  if (takes_value(option)) use.append(" ").append(placeholder(option));
  if (!option.required) use.append("]");
  return use;
}

// The optional options that only make sense together.
void check_combination(const EditRequest& args) {
  // Tested on the final value, so both 0 and 257 are refused with the number in the message.
  if (args.threads < 1 || args.threads > kMaxThreads) {
    throw UsageError("argument " + label(option_of("threads")) + ": must be from 1 to " +
                     std::to_string(kMaxThreads) + ": " + in_quotes(std::to_string(args.threads)));
  }
  // Either source of features is enough: with -add alone, the lifted annotation receives the
  // features of the insert.
  const bool annotation_given = !args.annotation.empty() || !args.add_annotation.empty();
  if (annotation_given && args.lifted_annotation.empty()) {
    // Blames the option that was really given, and -ann where both were.
    throw UsageError("argument " + label(option_of("lifted-annotation")) + " is required with " +
                     label(option_of(args.annotation.empty() ? "add-annotation" : "annotation")));
  }
  if (!args.gene.empty() && args.lifted_annotation.empty()) {
    throw UsageError("argument " + label(option_of("gene")) + " needs " +
                     label(option_of("lifted-annotation")));
  }
  // Without a VCF, the options that refine its use are refused instead of being ignored. They are
  // tested in the order of the list, and the first one found is reported.
  if (args.from_vcf.empty()) {
    for (const char* key : {"for-sample", "use-haplotype", "keep-filtered"}) {
      // Judged by the values in the request, not by what was typed: a haplotype of 1 counts as not
      // given.
      const bool given = key == std::string_view("for-sample")      ? !args.for_sample.empty()
                         : key == std::string_view("keep-filtered") ? args.keep_filtered
                                                                    : args.haplotype != 1;
      if (given) {
        throw UsageError("argument " + label(option_of(key)) + " needs " +
                         label(option_of("from-vcf")));
      }
    }
  }
  // Comes after the test for -fv, so "-uh 3" without a VCF is told that it needs -fv, and its
  // range is criticized only once a VCF is there.
  if (args.haplotype != 1 && args.haplotype != 2) {
    throw UsageError("argument " + label(option_of("use-haplotype")) +
                     ": must be 1 or 2: " + in_quotes(std::to_string(args.haplotype)));
  }
  // Only haplotype 2 can still reach this test, since 1 is excluded and other numbers have been
  // refused above.
  if (args.haplotype != 1 && args.for_sample.empty()) {
    throw UsageError("argument " + label(option_of("use-haplotype")) + " needs " +
                     label(option_of("for-sample")));
  }
  // The reverse of the first annotation test: an output for lifted features needs features from
  // somewhere. With -gene and -lift but neither -ann nor -add, this is the test that fails.
  if (!annotation_given && !args.lifted_annotation.empty()) {
    throw UsageError("argument " + label(option_of("lifted-annotation")) + " needs " +
                     label(option_of("annotation")) + " or " + label(option_of("add-annotation")));
  }
}

using GivenOptions = std::array<bool, kOptions.size()>;

// Whether option `key` was given; where it was, throws for each other option given that it takes
// the place of (`replaced`).
template <typename Replaced>
bool given_in_place_of(const GivenOptions& given, std::string_view key, Replaced replaced) {
  // Must be a reference into kOptions, as the next line subtracts addresses to find the index.
  const Option& option = option_of(key);
  if (!given[&option - kOptions.data()]) return false;
  // `replaced` must not accept `key` itself, or the option would be refused for its own presence.
  // Conflicts are found in table order, so "-bat t -end 9 -start 5" reports -start first.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (given[i] && replaced(kOptions[i])) {
      throw UsageError("argument " + label(kOptions[i]) + ": not allowed with argument " +
                       label(option));
    }
  }
  return true;
}

}  // namespace

// Works in two passes: the loop reads and stores, and the rules between options run afterwards, so
// the order in which options are typed does not affect those rules. An error in an earlier
// argument still comes before a later -h.
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine command_line;
  GivenOptions given{};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Reading reading = read_argument(arguments[i]);
    // Values are consumed together with their option below, so one met at this point belongs to no
    // option; the program takes no positional arguments.
    if (reading.is_value) throw UsageError("unrecognized argument: " + in_quotes(arguments[i]));
    if (reading.option == nullptr) throw UsageError(reading.problem);
    const Option& option = *reading.option;
    // Must precede the handling of flags and switches, which would otherwise drop the value:
    // "--help=x" and "-rc=no" are errors, not a request for help or a switch turned on.
    if (!takes_value(option) && reading.joined_value) {
      throw UsageError(takes_no_value(option, arguments[i]));
    }
    // Returns before the checks for missing or conflicting options, so -h works alone. Flags have
    // no place in `given`, so they must also leave before anything indexes it.
    if (is_flag(option)) {
      (&option == &kHelp ? command_line.help_requested : command_line.version_requested) = true;
      return command_line;
    }
    if (is_switch(option)) {
      command_line.args.*std::get<bool EditRequest::*>(option.field) = true;
      given[&option - kOptions.data()] = true;
      continue;
    }
    std::string_view value;
    // A joined value is taken as it stands, without asking read_argument(), so "-in=-odd.fa" can
    // name a file that begins with a dash.
    if (reading.joined_value) {
      value = *reading.joined_value;
    } else if (i + 1 < arguments.size() && read_argument(arguments[i + 1]).is_value) {
      // Moves past the value so that the loop does not read it again as an argument of its own.
      value = arguments[++i];
    } else {
      throw UsageError("argument " + label(option) + ": expected one argument");
    }
    store(option, value, command_line.args);
    given[&option - kOptions.data()] = true;
  }

  // A table of edits holds the positions; a new record takes the place of the edit's place; the
  // arms take the place of its positions.
  const bool batch =
      given_in_place_of(given, "batch", [](const Option& option) { return option.single_edit; });
  // The three calls also throw on conflicts, so they must run even where their result looks
  // redundant. -new refuses -start, -end, -rec and -match, but leaves -rc and -gene.
  const bool adds_record = given_in_place_of(given, "new-record", places_the_edit);
  const bool by_arms = given_in_place_of(given, "match-arms", positions_the_edit);
  // A VCF's variants hold their positions and residues.
  const bool from_vcf =
      given_in_place_of(given, "from-vcf", [](const Option& option) { return option.single_edit; });
  // Collects all missing options before throwing, so one message lists them together. With no
  // arguments these are -in, -is, -start, -end and -out; with -bat only -in, -is and -out, and
  // with -fv only -in and -out.
  std::string missing;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (given[i] || !kOptions[i].required || (batch && kOptions[i].single_edit) ||
        (adds_record && places_the_edit(kOptions[i])) ||
        (from_vcf && replaced_by_vcf(kOptions[i])) ||
        (by_arms && positions_the_edit(kOptions[i]))) {
      continue;
    }
    if (!missing.empty()) missing += ", ";
    missing += label(kOptions[i]);
  }
  if (!missing.empty()) throw UsageError("the following arguments are required: " + missing);
  // Variants are small and lie inside genes: their parts stretch over them unless told otherwise.
  if (from_vcf && !given[&option_of("partial") - kOptions.data()]) {
    // Asks whether -part was given, not what it holds, so an explicit "-part split" is kept. It
    // has to happen after the loop, since -fv may come before or after -part.
    command_line.args.partial = PartialFeatures::kStretch;
  }
  check_combination(command_line.args);
  return command_line;
}

// For messages raised outside this parser; the key must be one of kOptions, so not "help" or
// "version".
std::string option_label(std::string_view key) { return label(option_of(key)); }

// The options of a single edit come out as "(((-start START -end END | -match MATCH-ARMS) [-rec
// RECORD] | -new NEW-RECORD) [-rc] [-gene GENE] | -bat BATCH)"; the others stand in table order
// around that group.
std::string usage_line() {
  std::string line = "usage: ";
  line.append(kProgram).append(" [").append(kHelp.short_form).append("]");
  const Option& batch = option_of("batch");
  bool single_edit_written = false;
  for (const Option& option : kOptions) {
    if (!option.single_edit) {
      // -bat is not an option of a single edit, but it is written as the last alternative inside
      // the group, so it is left out here.
      if (&option != &batch) line.append(" ").append(use_of(option));
      continue;
    }
    if (single_edit_written) continue;
    single_edit_written = true;
    // The options of a single edit stand together, where the first of them stands, as the
    // alternative to a table of edits; a new record, as the alternative to the edit's place; the
    // arms, as the alternative to its positions.
    const Option& new_record = option_of("new-record");
    // -match, -new and -bat are written by hand instead of through use_of(), which would put them
    // in brackets as optional; within the group each is a full alternative.
    const Option& match_arms = option_of("match-arms");
    line.append(" (((");
    for (const Option& edit_option : kOptions) {
      if (positions_the_edit(edit_option)) line.append(use_of(edit_option)).append(" ");
    }
    line.append("| ").append(match_arms.short_form).append(" ").append(placeholder(match_arms));
    line.append(")");
    for (const Option& edit_option : kOptions) {
      if (places_the_edit(edit_option) && !positions_the_edit(edit_option) &&
          &edit_option != &match_arms) {
        line.append(" ").append(use_of(edit_option));
      }
    }
    line.append(" | ").append(new_record.short_form).append(" ").append(placeholder(new_record));
    line.append(")");
    for (const Option& edit_option : kOptions) {
      // What is left after the place and the new record are taken out applies to both of them, so
      // it follows the inner group: -rc and -gene.
      if (edit_option.single_edit && !places_the_edit(edit_option) && &edit_option != &new_record) {
        line.append(" ").append(use_of(edit_option));
      }
    }
    line.append(" | ").append(batch.short_form).append(" ").append(placeholder(batch)).append(")");
  }
  return line;
}

// An entry reads "  -in INPUT, --input INPUT", with its help text indented on the next line. The
// flags appear here in full, whereas the usage line shows only -h.
std::string help_text() {
  std::string text = usage_line();
  text.append("\n\n").append(kDescription).append("\n\n");
  for (const Option* option : every_option()) {
    std::string short_use(option->short_form), long_use(option->long_form);
    if (takes_value(*option)) {
      short_use.append(" ").append(placeholder(*option));
      long_use.append(" ").append(placeholder(*option));
    }
    // The help texts stay on one line each, whatever the terminal's width.
    text.append("  ").append(short_use).append(", ").append(long_use).append("\n      ");
    text.append(option->help).append("\n");
  }
  return text;
}

// The views point at string literals of the constant table, so they stay valid after the returned
// vector is gone.
std::vector<OptionForms> option_forms() {
  std::vector<OptionForms> forms;
  for (const Option* option : every_option()) {
    forms.push_back({option->short_form, option->long_form, takes_value(*option)});
  }
  return forms;
}

std::string version_text() {
  std::string text(kProgram);
  text.append(" ").append(kVersionNumber).append("\n");
  return text;
}

}  // namespace fasplice
