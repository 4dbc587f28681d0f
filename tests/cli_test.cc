// Runs of the built program: exit statuses, messages, and what is left at the output path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::ScratchDir;

using testing_support::Outcome;
using testing_support::run_fasplice;
using testing_support::RunOptions;

std::vector<std::string> edit(const std::string& input, const std::string& insert,
                              const std::string& start, const std::string& end,
                              const std::string& output) {
  return {"-in", input, "-is", insert, "-start", start, "-end", end, "-out", output};
}

const char kUsageLine[] =
    "usage: fasplice [-h] -in INPUT -is INSERT (((-start START -end END | -match MATCH-ARMS) [-rec "
    "RECORD] | -new NEW-RECORD) [-rc] [-gene GENE] | -bat BATCH) -out OUTPUT [-thr THREADS] "
    "[-chain CHAIN] [-ann "
    "ANNOTATION] "
    "[-lift LIFTED-ANNOTATION] [-add ADD-ANNOTATION] [-part PARTIAL] [-undo UNDO-CHAIN] [-wi]"
    " [-fv FROM-VCF] [-fs FOR-SAMPLE] [-uh USE-HAPLOTYPE] [-kf] [-fx REPORT] [-dry]";

TEST(CommandLine, RejectsBadUsageWithStatusTwoAndTouchesNoFile) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{},
       "fasplice: error: the following arguments are required: -in/--input, -is/--insert, "
       "-start/--start, -end/--end, -out/--output\n"},
      {edit("a.fa", "b.fa", "12a", "3", "out.fa"),
       "fasplice: error: argument -start/--start: invalid integer value: '12a'\n"},
      {{"-in", "a.fa", "-is", "b.fa", "-st=5", "-end", "3", "-out", "out.fa"},
       "fasplice: error: argument -start/--start: a shortened single-dash form takes its value "
       "from the next argument, not after '=': '-st=5'\n"},
      {{"-i", "a.fa"}, "fasplice: error: ambiguous option: -i could match -in, -is\n"},
      {{"-in", "a.fa", "-is", "b.fa", "-bat", "t.tsv", "-out", "out.fa", "--partial", "keep"},
       "fasplice: error: argument -part/--partial: invalid choice: 'keep' (choose from 'split', "
       "'drop', 'stretch')\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    Outcome outcome = run_fasplice(dir, c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, std::string(kUsageLine) + "\n" + c.message);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(dir.entry_count(), 0u);
  }
}

TEST(CommandLine, PrintsHelpToStandardOutput) {
  ScratchDir dir;
  Outcome outcome = run_fasplice(dir, {"-h", "-in", "a.fa"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.rfind(kUsageLine, 0), 0u);
  for (const char* text :
       {"replace and insert a new subsequence at a specific position in a single-fasta file",
        "-is INSERT, --insert INSERT",
        "end position for replacement in the fasta file after which "
        "the original sequence stays the same"}) {
    EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(dir.entry_count(), 0u);
}

TEST(Run, WritesTheSplicedRecordUnderEachInputHeader) {
  ScratchDir dir;
  dir.write("in.fa", ">chr1 test record\r\nACGTACGTAC\r\n>chr2\r\nGG\r\n");
  dir.write("ins.fa", ">ins\nTTT\n>ignored\nCCCC\n");
  Outcome outcome = run_fasplice(dir, edit("in.fa", "ins.fa", "3", "6", "out.fa"));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "fasplice: note: 'in.fa' holds 2 records; each is written with the first record's "
            "edited residues (use --record NAME to edit one record, --batch TABLE for many)\n");
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")),
            ">chr1 test record\nACGTTTGTAC\n>chr2\nACGTTTGTAC\n");

  // A negative start, given the usual way, and an output named "-" in the working folder.
  outcome = run_fasplice(
      dir, {"-in", "in.fa", "-is", "ins.fa", "--start", "-5", "--end=-5", "--out", "-"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("-")),
            ">chr1 test record\nACGTATTTCGTAC\n>chr2\nACGTATTTCGTAC\n");
}

// Every failure before the output is opened leaves the output path as it was.
TEST(Run, FailsWithoutTouchingTheOutput) {
  const struct {
    const char* name;
    const char* input;  // content of in.fa; null: no such file
    const char* message;
  } cases[] = {
      {"missing input", nullptr, "fasplice: cannot open 'in.fa': No such file or directory\n"},
      {"input without records", "\n", "fasplice: 'in.fa' holds no FASTA record\n"},
      {"input that is no FASTA", "ACGT\n",
       "fasplice: 'in.fa' is not a FASTA file: line 1 comes before any header line starting with "
       "'>'\n"},
  };
  for (const auto& c : cases) {
    for (bool output_exists : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (output_exists ? ", output exists" : ""));
      ScratchDir dir;
      if (c.input != nullptr) dir.write("in.fa", c.input);
      dir.write("ins.fa", ">i\nTT\n");
      if (output_exists) dir.write("out.fa", "old content\n");
      Outcome outcome = run_fasplice(dir, edit("in.fa", "ins.fa", "1", "1", "out.fa"));
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, c.message);
      EXPECT_EQ(ScratchDir::exists(dir.path("out.fa")), output_exists);
      if (output_exists) {
        EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), "old content\n");
      }
      EXPECT_EQ(dir.hidden_entry_count(), 0u);
    }
  }
  // Both files missing: the input is opened first.
  ScratchDir dir;
  Outcome outcome = run_fasplice(dir, edit("a.fa", "b.fa", "1", "1", "out.fa"));
  EXPECT_EQ(outcome.err, "fasplice: cannot open 'a.fa': No such file or directory\n");
}

TEST(Run, FailsOnAnOutputThatCannotBeWritten) {
  ScratchDir dir;
  dir.write("in.fa", ">a\nACGT\n");
  Outcome outcome = run_fasplice(dir, edit("in.fa", "in.fa", "1", "1", "/dev/full"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "fasplice: cannot write '/dev/full': No space left on device\n");

  outcome = run_fasplice(dir, edit("in.fa", "in.fa", "1", "1", "no/such/folder/out.fa"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("no/such/folder/out.fa"), std::string::npos) << outcome.err;
}

// The user's only copy: an edit in place that hits the file-size limit leaves the file whole.
TEST(Run, KeepsTheInputWhenAnInPlaceEditFails) {
  ScratchDir dir;
  std::string genome = ">chr1\n";
  for (int line = 0; line < 2000; ++line) genome += std::string(60, "ACGT"[line % 4]) + "\n";
  dir.write("genome.fa", genome);
  dir.write("ins.fa", ">i\n" + std::string(100'000, 'T') + "\n");
  Outcome outcome = run_fasplice(dir, edit("genome.fa", "ins.fa", "10", "10", "genome.fa"),
                                 {.file_size_limit = 150'000});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "fasplice: cannot write 'genome.fa': File too large\n");
  EXPECT_EQ(ScratchDir::read(dir.path("genome.fa")), genome);
  EXPECT_EQ(dir.hidden_entry_count(), 0u);
}

// Inputs in a folder the user may not write: no index can be kept, and the run goes on.
TEST(Run, SucceedsWhereNoIndexCanBeWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  constexpr uid_t kNobody = 65534;
  ScratchDir dir;
  dir.write("in.fa", ">a\nACGT\nAC\n");
  dir.write("ins.fa", ">i\nTT\n");
  std::filesystem::create_directory(dir.path("out"));
  ::chown(dir.path("out").c_str(), kNobody, kNobody);
  ASSERT_EQ(::chmod(dir.path("").c_str(), 0755), 0);  // the test folder may be private to root
  Outcome outcome =
      run_fasplice(dir, edit("in.fa", "ins.fa", "2", "3", "out/new.fa"), {.user = kNobody});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("out/new.fa")), ">a\nACTTTAC\n");
  EXPECT_FALSE(ScratchDir::exists(dir.path("in.fa.fai")));
}

// Compressed inputs give the output that their plain bytes give; the output is plain FASTA.
TEST(Run, ReadsCompressedInputsAsTheirPlainBytes) {
  if (std::system("command -v bgzip >/dev/null && command -v gzip >/dev/null") != 0) {
    GTEST_SKIP() << "gzip and bgzip (tabix) are needed";
  }
  ScratchDir dir;
  std::string genome = ">chr1 compressed\n";
  for (int line = 0; line < 3000; ++line) genome += std::string(60, "ACGT"[line * 7 % 4]) + "\n";
  dir.write("g.fa", genome);
  dir.write("ins.fa", ">i\nNNNNN\n>other\nCC\n");
  ASSERT_EQ(std::system(("cd '" + dir.folder() +
                         "' && bgzip -c g.fa > g.fa.gz && gzip -c ins.fa > ins.fa.gz")
                            .c_str()),
            0);
  ASSERT_EQ(run_fasplice(dir, edit("g.fa", "ins.fa", "100000", "-77", "plain.fa")).status, 0);
  for (int round = 0; round < 2; ++round) {  // without, then with the indexes it wrote
    Outcome outcome = run_fasplice(dir, edit("g.fa.gz", "ins.fa.gz", "100000", "-77", "out.fa"));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), ScratchDir::read(dir.path("plain.fa")));
  }
  EXPECT_TRUE(ScratchDir::exists(dir.path("g.fa.gz.gzi")));
  EXPECT_FALSE(ScratchDir::exists(dir.path("ins.fa.gz.fai")));
}

// Edits in place, one after another, each through the index that the one before left.
TEST(Run, EditsInPlaceAndKeepsTheIndexBesideTheFileRight) {
  ScratchDir dir;
  dir.write("g.fa", ">g one\nAAAAACCCCC\nGGGGGTTTTT\nAC\n");
  dir.write("ins.fa", ">i\nNNN\n");
  std::string expected = "AAAAACCCCCGGGGGTTTTTAC";
  for (const auto& [start, end] : {std::pair{2, 5}, {0, 0}, {-1, 100}, {7, 3}}) {
    Outcome outcome = run_fasplice(
        dir, edit("g.fa", "ins.fa", std::to_string(start), std::to_string(end), "g.fa"));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::size_t length = expected.size();
    auto cut = [length](int position) {
      return static_cast<std::size_t>(position < 0 ? std::max<long>(0, long(length) + position)
                                                   : std::min<long>(position, long(length)));
    };
    expected = expected.substr(0, cut(start)) + "NNN" + expected.substr(cut(end));
    std::string file = ScratchDir::read(dir.path("g.fa"));
    EXPECT_EQ(file, ">g one\n" + expected + "\n");
    // One line of fewer than 60 residues: the index has lines of that length.
    const std::string length_text = std::to_string(expected.size());
    EXPECT_EQ(ScratchDir::read(dir.path("g.fa.fai")),
              "g\t" + length_text + "\t7\t" + length_text + "\t" +
                  std::to_string(expected.size() + 1) + "\n");
  }
}

// Without an index, the input's index is written while the run reads it, before the output
// replaces it: the index beside the new file must then describe the new file, which here holds a
// residue that no index describes (a space from the insert).
TEST(Run, EditsInPlaceWithoutIndexAndLeavesNoIndexThatMisdescribesTheNewFile) {
  ScratchDir dir;
  std::string genome = ">g one\n";
  for (int line = 0; line < 100; ++line) genome += std::string(60, "ACGT"[line % 4]) + "\n";
  dir.write("g.fa", genome);
  dir.write("ins.fa", ">i\nNN NN\n");
  Outcome outcome = run_fasplice(dir, edit("g.fa", "ins.fa", "100", "200", "g.fa"));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("g.fa")).substr(0, 7 + 60),
            ">g one\n" + std::string(60, 'A'));
  EXPECT_FALSE(ScratchDir::exists(dir.path("g.fa.fai")));

  dir.write("ins.fa", ">i\nNNNN\n");  // a visible insert: the index follows the new file
  dir.write("g.fa", genome);
  ASSERT_EQ(run_fasplice(dir, edit("g.fa", "ins.fa", "100", "200", "g.fa")).status, 0);
  EXPECT_EQ(ScratchDir::read(dir.path("g.fa.fai")), "g\t5904\t7\t60\t61\n");
}

bool have_tools(const std::string& tools) {
  return std::system(
             ("for t in " + tools + "; do command -v $t >/dev/null || exit 1; done").c_str()) == 0;
}

using testing_support::shell_in;

// A compressed output name gets BGZF that the field's tools read, with the same bytes as the
// plain output and the indexes samtools would write; other names stay plain.
TEST(Run, WritesBgzfWhereTheOutputNameAsksForIt) {
  if (!have_tools("bgzip samtools zcat gzip cmp")) GTEST_SKIP() << "bgzip, samtools, gzip needed";
  ScratchDir dir;
  std::string genome = ">chr1 long\n";
  for (int line = 0; line < 4000; ++line) genome += std::string(60, "ACGT"[line * 5 % 4]) + "\n";
  genome += ">chr2\nGGGG\n";
  dir.write("g.fa", genome);
  dir.write("ins.fa", ">i\nNNNNNNN\n");
  ASSERT_EQ(run_fasplice(dir, edit("g.fa", "ins.fa", "100000", "100500", "plain.fa")).status, 0);
  dir.write("out.fa.gz.fai", "stale\t1\t2\t3\t4\n");
  dir.write("out.fa.gz.gzi", "stale");
  for (const std::string threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    std::vector<std::string> arguments = edit("g.fa", "ins.fa", "100000", "100500", "out.fa.gz");
    arguments.insert(arguments.end(), {"-thr", threads});
    Outcome outcome = run_fasplice(dir, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(shell_in(dir,
                       "gzip -t out.fa.gz && zcat out.fa.gz | cmp - plain.fa && "
                       "bgzip -d -c out.fa.gz | cmp - plain.fa"),
              0);
    // The indexes that stood beside it were replaced by samtools' own.
    EXPECT_EQ(shell_in(dir,
                       "cp out.fa.gz theirs.fa.gz && samtools faidx theirs.fa.gz && "
                       "cmp out.fa.gz.fai theirs.fa.gz.fai && cmp out.fa.gz.gzi theirs.fa.gz.gzi"),
              0);
    EXPECT_EQ(shell_in(dir,
                       "samtools faidx out.fa.gz chr1:99990-100012 chr2 > ranges.fa && "
                       "samtools faidx plain.fa chr1:99990-100012 chr2 | cmp - ranges.fa"),
              0);
  }
  // An in-place edit of a bgzipped genome keeps it bgzipped; a plain name stays plain.
  ASSERT_EQ(shell_in(dir, "bgzip -c g.fa > inplace.fa.gz"), 0);
  ASSERT_EQ(run_fasplice(dir, edit("inplace.fa.gz", "ins.fa", "100000", "100500", "inplace.fa.gz"))
                .status,
            0);
  EXPECT_EQ(shell_in(dir, "bgzip -d -c inplace.fa.gz | cmp - plain.fa"), 0);
  ASSERT_EQ(run_fasplice(dir, edit("inplace.fa.gz", "ins.fa", "0", "0", "again.fa")).status, 0);
  EXPECT_EQ(ScratchDir::read(dir.path("again.fa")).substr(0, 20), ">chr1 long\nNNNNNNNAA");
}

// Inputs and outputs that are pipes: read through a temporary copy, written directly.
TEST(Run, ReadsAndWritesThroughPipes) {
  if (!have_tools("gzip cmp bash")) GTEST_SKIP() << "gzip and bash are needed";
  ScratchDir dir;
  dir.write("g.fa", ">g\nACGTACGTACGTACGT\nAC\n");
  dir.write("ins.fa", ">i\nNN\n");
  ASSERT_EQ(run_fasplice(dir, edit("g.fa", "ins.fa", "3", "5", "plain.fa")).status, 0);
  ASSERT_EQ(shell_in(dir, "gzip -c g.fa > g.fa.gz"), 0);
  const std::string program = FASPLICE_BINARY;
  EXPECT_EQ(shell_in(dir, "bash -c '" + program +
                              " -in <(gzip -dc g.fa.gz) -is ins.fa -start 3 -end 5 -out /dev/stdout"
                              " | cmp - plain.fa'"),
            0);
  EXPECT_EQ(shell_in(dir, "bash -c '" + program +
                              " -in g.fa -is ins.fa -start 3 -end 5 -out >(cat > piped.fa)'; "
                              "sleep 0.2; cmp piped.fa plain.fa"),
            0);
}

// Annotations that come through pipes and FIFOs lift as their files do, though the lift reads
// them more than once; one that turns out bad past its first buffers leaves every output as it
// was.
TEST(Run, ReadsAnnotationsThroughPipes) {
  if (!have_tools("gzip cmp bash mkfifo timeout")) GTEST_SKIP() << "gzip and bash are needed";
  ScratchDir dir;
  dir.write("g.fa", ">chr1\n" + std::string(1000, 'A') + "\n");
  dir.write("ins.fa", ">i\nTTTT\n");
  std::string annotation;
  for (int i = 0; i < 20000; ++i) {
    annotation += "chr1\tsrc\texon\t" + std::to_string(1 + i % 900) + "\t" +
                  std::to_string(50 + i % 900) + "\t.\t+\t.\tgene_id \"g" + std::to_string(i) +
                  "\"; transcript_id \"t" + std::to_string(i) + "\";\n";
  }
  dir.write("a.gtf", annotation);
  dir.write("add.gtf", "i\tsrc\tCDS\t1\t3\t.\t+\t0\tgene_id \"new\";\n");
  std::vector<std::string> arguments = edit("g.fa", "ins.fa", "300", "310", "out.fa");
  arguments.insert(arguments.end(), {"-chain", "out.chain", "-ann", "a.gtf", "-add", "add.gtf",
                                     "-lift", "plain.gtf"});
  ASSERT_EQ(run_fasplice(dir, arguments).status, 0);
  ASSERT_EQ(shell_in(dir, "gzip -c a.gtf > a.gtf.gz"), 0);
  const std::string program = FASPLICE_BINARY;
  EXPECT_EQ(shell_in(dir, "bash -c '" + program +
                              " -in g.fa -is ins.fa -start 300 -end 310 -out out.fa"
                              " -ann <(gzip -dc a.gtf.gz) -add <(cat add.gtf) -lift piped.gtf'"
                              " && cmp piped.gtf plain.gtf"),
            0);

  // A line with eight columns after more than a buffer's worth of good ones, through a FIFO.
  dir.write("bad.gtf", annotation + "chr1\tsrc\texon\t1\t5\t.\t+\t.\n" + annotation);
  ASSERT_EQ(shell_in(dir,
                     "mkfifo bad.fifo && "
                     "(timeout 60 sh -c 'cat bad.gtf > bad.fifo' >/dev/null 2>&1 &)"),
            0);
  arguments = edit("g.fa", "ins.fa", "0", "0", "out.fa");
  arguments.insert(arguments.end(), {"-chain", "out.chain", "-ann", "bad.fifo", "-add", "add.gtf",
                                     "-lift", "plain.gtf"});
  const std::vector<std::string> before = testing_support::names_in(dir.folder());
  const std::string old_output = ScratchDir::read(dir.path("out.fa"));
  const std::string old_chain = ScratchDir::read(dir.path("out.chain"));
  const std::string old_lifted = ScratchDir::read(dir.path("plain.gtf"));
  const Outcome outcome = run_fasplice(dir, arguments);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("'bad.fifo' line 20001: expected 9 tab-separated columns, found 8"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(testing_support::names_in(dir.folder()), before);
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), old_output);
  EXPECT_EQ(ScratchDir::read(dir.path("out.chain")), old_chain);
  EXPECT_EQ(ScratchDir::read(dir.path("plain.gtf")), old_lifted);
}

// The chain and the lifted annotation come with the edit; a failure leaves every output path
// untouched, and a run without a possible chain says why.
TEST(Run, WritesTheChainAndTheLiftedAnnotationOrNothing) {
  ScratchDir dir;
  dir.write("g.fa", ">chr1\nACGTACGTAC\n");
  dir.write("ins.fa", ">i\nTTTT\n");
  dir.write("a.bed", "chr1\t1\t5\tf1\nchr1\t6\t9\tf2\nchr1\t3\t6\tgone\n");
  std::vector<std::string> arguments = edit("g.fa", "ins.fa", "3", "6", "out.fa");
  arguments.insert(arguments.end(),
                   {"-chain", "out.chain", "-ann", "a.bed", "--lifted-annotation", "out.bed"});
  Outcome outcome = run_fasplice(dir, arguments);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), ">chr1\nACGTTTTGTAC\n");
  EXPECT_EQ(ScratchDir::read(dir.path("out.chain")),
            "chain 7 chr1 10 + 0 10 chr1 11 + 0 11 1\n3 3 4\n4\n\n");
  EXPECT_EQ(ScratchDir::read(dir.path("out.bed")), "chr1\t1\t3\tf1\nchr1\t7\t10\tf2\n");
  EXPECT_NE(ScratchDir::read(dir.path("out.bed.unmapped")).find("chr1\t3\t6\tgone"),
            std::string::npos);

  // An annotation on other names: nothing changes anywhere, and the message names the file.
  dir.write("bad.bed", "1\t1\t5\tf1\n");
  arguments = edit("g.fa", "ins.fa", "0", "0", "out.fa");
  arguments.insert(arguments.end(), {"-chain", "out.chain", "-ann", "bad.bed", "-lift", "out.bed"});
  const std::vector<std::string> before = testing_support::names_in(dir.folder());
  const std::string old_chain = ScratchDir::read(dir.path("out.chain"));
  outcome = run_fasplice(dir, arguments);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("bad.bed"), std::string::npos) << outcome.err;
  EXPECT_EQ(testing_support::names_in(dir.folder()), before);
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), ">chr1\nACGTTTTGTAC\n");
  EXPECT_EQ(ScratchDir::read(dir.path("out.chain")), old_chain);

  outcome = run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-start", "0", "-end", "10", "-out",
                               "whole.fa", "-chain", "whole.chain"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(ScratchDir::exists(dir.path("whole.chain")));
  EXPECT_NE(outcome.err.find("note: no chain written to 'whole.chain'"), std::string::npos)
      << outcome.err;
}

// One line end in the middle of a file without index stands where a residue should: the layout
// taken from the first lines is one residue short, and a feature that ends at the true end seems
// to lie past the record. The record is then read first, which shows the misfit, and the run
// starts again from a scan instead of failing.
TEST(Run, ALengthThatSeemsWrongIsCheckedBeforeItFailsTheRun) {
  ScratchDir dir;
  std::string residues;
  for (int line = 0; line < 1000; ++line) residues += std::string(60, "ACGT"[line % 4]);
  std::string genome = ">g\n";
  for (std::size_t at = 0; at < residues.size(); at += 60) genome += residues.substr(at, 60) + "\n";
  genome[3 + 3 * 61 - 1] = 'C';  // line 3 now runs on into line 4
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on insert(pos, "C").
  residues = residues.substr(0, 3 * 60).append("C").append(residues, 3 * 60);
  dir.write("g.fa", genome);
  dir.write("ins.fa", ">i\nNNNN\n");
  dir.write("a.bed", "g\t0\t60001\twhole\n");
  std::vector<std::string> arguments = edit("g.fa", "ins.fa", "30000", "30100", "out.fa");
  arguments.insert(arguments.end(), {"-ann", "a.bed", "-lift", "out.bed"});
  Outcome outcome = run_fasplice(dir, arguments);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string spliced = residues.substr(0, 30000) + "NNNN" + residues.substr(30100);
  std::string expected = ">g\n";
  for (std::size_t at = 0; at < spliced.size(); at += 60) expected += spliced.substr(at, 60) + "\n";
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), expected);
  EXPECT_EQ(ScratchDir::read(dir.path("out.bed")), "g\t0\t59905\twhole\n");
  // The second attempt reads a piped annotation again.
  if (!have_tools("bash cat")) GTEST_SKIP() << "bash is needed";
  ::unlink(dir.path("g.fa.fai").c_str());
  ASSERT_EQ(shell_in(dir, "bash -c '" + std::string(FASPLICE_BINARY) +
                              " -in g.fa -is ins.fa -start 30000 -end 30100 -out piped.fa"
                              " -ann <(cat a.bed) -lift piped.bed'"),
            0);
  EXPECT_EQ(ScratchDir::read(dir.path("piped.bed")), "g\t0\t59905\twhole\n");
}

}  // namespace
}  // namespace fasplice
