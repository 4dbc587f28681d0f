// Runs of the built program whose paths lead to one file: refused before anything is read or
// written, but for the edits in place; and outputs written into the caller's own descriptors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::names_in;
using testing_support::Outcome;
using testing_support::run_fasplice;
using testing_support::ScratchDir;

// Every file of `dir` with its content (a link as "-> target").
std::map<std::string, std::string> contents(const ScratchDir& dir) {
  // A map compares by name, whatever order the folder is listed in. Comparing two of these shows
  // files added, removed or changed.
  std::map<std::string, std::string> files;
  for (const std::string& name : names_in(dir.folder())) {
    std::vector<char> target(4096);
    // readlink fails with -1 on anything but a symbolic link, which tells the two kinds apart. It
    // adds no terminating null, so the string is built from the returned length. The link is not
    // followed, so one replaced by a regular file would show as a change.
    const ssize_t length = ::readlink(dir.path(name).c_str(), target.data(), target.size());
    files[name] = length >= 0 ? "-> " + std::string(target.data(), static_cast<std::size_t>(length))
                              : ScratchDir::read(dir.path(name));
  }
  return files;
}

void write_genome(const ScratchDir& dir) {
  dir.write("g.fa", ">chr1\nACGTACGTAC\n>chr2\nGGGGCCCC\n");
  // The columns are name, residues, offset of the first residue, residues per line and bytes per
  // line. chr2's offset is 6 + 11 + 6 = 23: chr1's header, its line of residues and chr2's own
  // header. ins.fa gets no index here.
  dir.write("g.fa.fai", "chr1\t10\t6\t10\t11\nchr2\t8\t23\t8\t9\n");
  dir.write("ins.fa", ">ins\nTTT\n");
  dir.write("a.bed", "chr1\t6\t9\tafter\n");
  dir.write("edits.tsv", "chr1\t2\t4\tins\n");
}

TEST(OutputPaths, RefusesOutputsOnOneFileOrOnAnInputAndChangesNothing) {
  // A run with these arguments needs just an -out to be complete, so a case's refusal comes from
  // the paths it adds.
  const std::vector<std::string> table = {"-in", "g.fa", "-is", "ins.fa", "-bat", "edits.tsv"};
  const struct {
    std::vector<std::string> arguments;
    // Sharing is judged by the file reached, not by its name, and covers files written beside an
    // output: the index and the unmapped features. In the first case -out on the input is not the
    // complaint, as that is an edit in place; the clash with -chain is.
    std::string message;
  } cases[] = {
      {{"-out", "g.fa", "-chain", "g.fa"},
       "-out/--output 'g.fa' and -chain/--chain 'g.fa' are the same file: one output would "
       "overwrite the other"},
      {{"-out", "o.fa", "-ann", "a.bed", "-lift", "g.fa"},
       "-lift/--lifted-annotation 'g.fa' is the same file as -in/--input 'g.fa': the output would "
       "replace that input"},
      {{"-out", "X.unmapped", "-ann", "a.bed", "-lift", "X"},
       "-out/--output 'X.unmapped' and the file of unmapped features 'X.unmapped' beside "
       "-lift/--lifted-annotation are the same file: one output would overwrite the other"},
      {{"-out", "o.fa", "-chain", "o.fa.fai"},
       "the index 'o.fa.fai' beside -out/--output and -chain/--chain 'o.fa.fai' are the same "
       "file: one output would overwrite the other"},
      {{"-out", "o.fa", "-chain", "g.fa"},
       "-chain/--chain 'g.fa' is the same file as -in/--input 'g.fa': the output would replace "
       "that input"},
      {{"-out", "a.bed", "-ann", "a.bed", "-lift", "l.bed"},
       "-out/--output 'a.bed' is the same file as -ann/--annotation 'a.bed': the output would "
       "replace that input"},
      {{"-out", "o.fa", "-chain", "link-to-genome"},
       "-chain/--chain 'link-to-genome' is the same file as -in/--input 'g.fa': the output would "
       "replace that input"},
      {{"-out", "o.fa", "-chain", "hard-link-to-table"},
       "-chain/--chain 'hard-link-to-table' is the same file as -bat/--batch 'edits.tsv': the "
       "output would replace that input"},
      {{"-out", "hard-link-to-index"},
       "-out/--output 'hard-link-to-index' is the same file as the index 'g.fa.fai' beside "
       "-in/--input: the output would replace that input"},
      {{"-out", "ins.fa"},
       "-out/--output 'ins.fa' is the same file as -is/--insert 'ins.fa': the output would "
       "replace that input"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = table;
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(testing::PrintToString(arguments));
    // A new folder for each case, so that one which wrongly writes cannot disturb the next.
    ScratchDir dir;
    write_genome(dir);
    dir.write("o.fa", ">old\nA\n");
    ASSERT_EQ(::symlink("g.fa", dir.path("link-to-genome").c_str()), 0);
    // A hard link is a second name for the same file and has no target to resolve, so comparing
    // path texts would not reveal it.
    ASSERT_EQ(::link(dir.path("edits.tsv").c_str(), dir.path("hard-link-to-table").c_str()), 0);
    ASSERT_EQ(::link(dir.path("g.fa.fai").c_str(), dir.path("hard-link-to-index").c_str()), 0);
    const auto before = contents(dir);
    const Outcome outcome = run_fasplice(dir, arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "fasplice: " + c.message + "\n");
    EXPECT_EQ(outcome.out, "");
    // This also rules out new files, such as an index beside ins.fa or a temporary output.
    EXPECT_EQ(contents(dir), before);
  }
}

// An unset variable in a script ("--batch $TABLE", "--record $NAME") would otherwise edit the
// genome as if the option were left out: every record overwritten with the first, spliced at 0.
TEST(OutputPaths, RefusesAnEmptyValueAsAUsageErrorAndChangesNothing) {
  for (const std::string option : {"--batch", "--record", "-chain", "-add"}) {
    SCOPED_TRACE(option);
    ScratchDir dir;
    write_genome(dir);
    const auto before = contents(dir);
    std::vector<std::string> arguments = {"-in",  "g.fa", "-is",  "ins.fa",
                                          option, "",     "-out", "g.fa"};
    // Positions go with the options other than --batch, and -add gets its -ann and -lift below, so
    // that the empty value is what the run has to complain about. As -out is the input, a run that
    // went ahead would change g.fa.
    if (option != "--batch") arguments.insert(arguments.end(), {"-start", "0", "-end", "0"});
    if (option == "-add") arguments.insert(arguments.end(), {"-ann", "a.bed", "-lift", "l.bed"});
    const Outcome outcome = run_fasplice(dir, arguments);
    EXPECT_EQ(outcome.status, 2);
    const std::size_t line_end = outcome.err.find('\n');
    EXPECT_EQ(outcome.err.substr(0, 16), "usage: fasplice ");
    // The usage takes the first line and the error the rest. The message gives both spellings of
    // the option, whichever was used.
    EXPECT_EQ(outcome.err.substr(line_end + 1),
              "fasplice: error: argument " +
                  (option == "--batch"    ? std::string("-bat/--batch")
                   : option == "--record" ? std::string("-rec/--record")
                   : option == "-chain"   ? std::string("-chain/--chain")
                                          : std::string("-add/--add-annotation")) +
                  ": the value is empty\n");
    EXPECT_EQ(contents(dir), before);
  }
}

TEST(OutputPaths, EditsInPlaceWithTheLiftOverItsAnnotationAndOutputsToDevNull) {
  ScratchDir dir;
  write_genome(dir);
  const Outcome outcome =
      run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-bat", "edits.tsv", "-out", "g.fa",
                         "-ann", "a.bed", "-lift", "a.bed", "-chain", "/dev/null"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The edit replaces positions 2 and 3 (GT) with TTT, so chr1 grows from 10 to 11 residues. What
  // follows moves by one: chr2's offset in the index from 23 to 24, and the annotated feature from
  // 6-9 to 7-10.
  EXPECT_EQ(ScratchDir::read(dir.path("g.fa")), ">chr1\nACTTTACGTAC\n>chr2\nGGGGCCCC\n");
  EXPECT_EQ(ScratchDir::read(dir.path("g.fa.fai")), "chr1\t11\t6\t11\t12\nchr2\t8\t24\t8\t9\n");
  EXPECT_EQ(ScratchDir::read(dir.path("a.bed")), "chr1\t7\t10\tafter\n");

  // Three outputs on /dev/null are not refused as one file, since nothing there can be
  // overwritten. The run starts from the genome and annotation edited above.
  const Outcome to_null =
      run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-bat", "edits.tsv", "-out", "/dev/null",
                         "-ann", "a.bed", "-lift", "/dev/null", "-chain", "/dev/null"});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_EQ(to_null.err, "");
}

// `>>` opens standard output for appending: the log keeps what it held, and the outputs written
// into it come one after the other.
TEST(OutputPaths, AppendsToStandardOutputOpenedForAppending) {
  ScratchDir dir;
  write_genome(dir);
  dir.write("log.txt", "earlier\n");
  // The shell opens the log and the program gets it as its standard output; both output paths lead
  // to that one descriptor and are accepted.
  const std::string command = "cd '" + dir.folder() + "' && '" + FASPLICE_BINARY +
                              "' -in g.fa -is ins.fa -bat edits.tsv -out /dev/stdout "
                              "-chain /dev/fd/1 >> log.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string log = ScratchDir::read(dir.path("log.txt"));
  const std::string fasta = ">chr1\nACTTTACGTAC\n>chr2\nGGGGCCCC\n";
  // The 8 is the length of "earlier\n". The chain must start right where the FASTA text ends, so
  // neither output overwrites the other.
  EXPECT_EQ(log.substr(0, 8 + fasta.size()), "earlier\n" + fasta);
  EXPECT_EQ(log.substr(8 + fasta.size(), 6), "chain ");
  // The one new file is the index of the insert; none is written for the FASTA that went to
  // standard output. The comparison needs names_in to list the names in sorted order.
  EXPECT_EQ(names_in(dir.folder()),
            (std::vector<std::string>{"a.bed", "edits.tsv", "g.fa", "g.fa.fai", "ins.fa",
                                      "ins.fa.fai", "log.txt"}));
}

}  // namespace
}  // namespace fasplice
