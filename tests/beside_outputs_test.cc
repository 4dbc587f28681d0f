// What a run leaves beside its outputs: no side output of an earlier run that it does not write, no
// index of the content that was there before, and no hidden file of its own kind left unnamed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::have;
using testing_support::in_lines_of_60;
using testing_support::names_in;
using testing_support::Outcome;
using testing_support::run_fasplice;
using testing_support::ScratchDir;

std::vector<std::string> edit(const std::string& input, const std::string& start,
                              const std::string& end, const std::string& output) {
  return {"-in", input, "-is", "ins.fa", "-start", start, "-end", end, "-out", output};
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

using testing_support::shell_in;

// Replacing the whole record leaves nothing of the old one to map: no chain is written, and the
// chain that an earlier run wrote to that path goes with the commit. A link there goes (the file
// it names is not the run's); a FIFO there is no chain file and stays.
TEST(BesideOutputs, ChainOfAnEarlierRunGoesWhenTheRunWritesNone) {
  ScratchDir dir;
  dir.write("g.fa", ">chr1\nACGTACGTAC\n");
  dir.write("ins.fa", ">i\nTTTT\n");
  const std::vector<std::string> whole =
      with(edit("g.fa", "0", "10", "out.fa"), {"-chain", "out.chain"});
  ASSERT_EQ(
      run_fasplice(dir, with(edit("g.fa", "2", "4", "out.fa"), {"-chain", "out.chain"})).status, 0);
  ASSERT_TRUE(ScratchDir::exists(dir.path("out.chain")));

  Outcome outcome = run_fasplice(dir, whole);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("note: no chain written to 'out.chain'"), std::string::npos)
      << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), ">chr1\nTTTT\n");
  EXPECT_FALSE(ScratchDir::exists(dir.path("out.chain")));
  EXPECT_EQ(dir.hidden_entry_count(), 0u);

  dir.write("kept.chain", "an earlier chain\n");
  std::filesystem::create_symlink("kept.chain", dir.path("out.chain"));
  outcome = run_fasplice(dir, whole);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_FALSE(ScratchDir::exists(dir.path("out.chain")));
  EXPECT_EQ(ScratchDir::read(dir.path("kept.chain")), "an earlier chain\n");

  // A folder that does not exist holds no chain to remove.
  outcome = run_fasplice(dir, with(edit("g.fa", "0", "10", "out.fa"), {"-chain", "no/out.chain"}));
  EXPECT_EQ(outcome.status, 0) << outcome.err;

  ASSERT_EQ(::mkfifo(dir.path("out.chain").c_str(), 0644), 0);
  outcome = run_fasplice(dir, whole);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  struct stat info;
  ASSERT_EQ(::lstat(dir.path("out.chain").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.hidden_entry_count(), 0u);
}

// An edit in place of a genome without an index: the reader writes an index of the old content
// during the run. Whatever index stands beside the file afterwards is the one that samtools writes
// for the new file, whichever way the file was read and written.
TEST(BesideOutputs, EditInPlaceLeavesOnlyIndexesOfTheNewFile) {
  if (!have("samtools") || !have("bgzip")) GTEST_SKIP() << "samtools and bgzip are needed";
  std::string residues;
  for (int i = 0; i < 5000; ++i) residues += "ACGT"[(i * 7 + i / 13) % 4];
  const std::string one_record = ">chr1 one\n" + in_lines_of_60(residues);
  const std::string records = one_record + ">chr2\n" + in_lines_of_60(residues.substr(100, 300));
  const struct {
    const char* name;
    std::string content;
    bool bgzf;  // stored BGZF, whatever its name
    const char* output;
    std::vector<std::string> edit;
  } cases[] = {
      {"one record, read by the layout of its first lines",
       one_record,
       false,
       "g.fa",
       {"-start", "100", "-end", "4000"}},
      {"several records, scanned",
       records,
       false,
       "g.fa",
       {"-rec", "chr2", "-start", "5", "-end", "6"}},
      {"BGZF", records, true, "g.fa.gz", {"-start", "3000", "-end", "3000"}},
      {"BGZF named as plain FASTA, written plain",
       records,
       true,
       "g.fa",
       {"-start", "10", "-end", "20"}},
      {"plain FASTA named as BGZF, written BGZF",
       one_record,
       false,
       "g.fa.gz",
       {"-start", "10", "-end", "20"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("ins.fa", ">i\nNNNNNNNN\n");
    dir.write("plain.fa", c.content);
    ASSERT_EQ(shell_in(dir, std::string(c.bgzf ? "bgzip -c" : "cat") + " plain.fa > " + c.output +
                                " && rm plain.fa"),
              0);
    std::vector<std::string> arguments = {"-in", c.output, "-is", "ins.fa", "-out", c.output};
    arguments.insert(arguments.end(), c.edit.begin(), c.edit.end());
    const Outcome outcome = run_fasplice(dir, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string output = c.output;
    const std::string copy = "copy" + output.substr(1);
    ASSERT_EQ(shell_in(dir, "cp " + output + " " + copy + " && samtools faidx " + copy), 0);
    for (const std::string kind : {".fai", ".gzi"}) {
      if (ScratchDir::exists(dir.path(output + kind))) {
        EXPECT_EQ(ScratchDir::read(dir.path(output + kind)),
                  ScratchDir::read(dir.path(copy + kind)))
            << kind;
      }
    }
    EXPECT_EQ(dir.hidden_entry_count(), 0u);
  }
}

// Hidden files of the names under which the program writes its outputs (".NAME.XXXXXX", six
// letters or digits) may hold an old content that a run could not remove: a later run that writes
// NAME, or a side output beside it, names them, and leaves them and every other file as they are.
TEST(BesideOutputs, HiddenFilesOfEarlierRunsAreNamedAndKept) {
  ScratchDir dir;
  dir.write("g.fa", ">chr1\nACGTACGTACGTACGT\n");
  dir.write("ins.fa", ">i\nTTTT\n");
  ASSERT_EQ(run_fasplice(dir, edit("g.fa", "0", "0", "out.fa")).status, 0);
  dir.write("out.fa.fai", "");  // so that the run replaces it
  // Beside the output, the index it replaces, the .gzi that it would remove, the chain and the
  // .unmapped file it writes.
  const std::vector<std::string> named = {".out.fa.Ab12Cd", ".out.fa.fai.zzzzzz",
                                          ".out.fa.gzi.Ab12Cd", ".out.chain.000000",
                                          ".out.bed.unmapped.q1W2e3"};
  const std::vector<std::string> not_named = {
      ".out.fa.Ab12C", ".out.fa.Ab12Cd7", ".out.fa.Ab-2Cd",  ".out.fa.Ab12Cd.x",
      "out.fa.Ab12Cd", ".g.fa.Ab12Cd",    "..out.fa.Ab12Cd", ".out.faAb12Cd1"};
  for (const std::string& name : named) dir.write(name, "left behind\n");
  for (const std::string& name : not_named) dir.write(name, "something else\n");
  dir.write("a.bed", "chr1\t1\t3\tf\n");
  const std::vector<std::string> before = names_in(dir.folder());

  const Outcome outcome =
      run_fasplice(dir, with(edit("g.fa", "5", "6", "out.fa"),
                             {"-chain", "out.chain", "-ann", "a.bed", "-lift", "out.bed"}));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (const std::string& name : named) {
    EXPECT_NE(outcome.err.find(std::string("fasplice: note: './") + name + "'"), std::string::npos)
        << name << " is not named in:\n"
        << outcome.err;
  }
  for (const std::string& name : not_named) {
    EXPECT_EQ(outcome.err.find(std::string("/") + name + "'"), std::string::npos) << name;
  }
  std::vector<std::string> after = before;
  for (const char* name : {"out.bed", "out.bed.unmapped", "out.chain"}) after.push_back(name);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(names_in(dir.folder()), after);
  for (const std::string& name : named) {
    EXPECT_EQ(ScratchDir::read(dir.path(name)), "left behind\n");
  }
}

// strace makes chosen system calls fail; where it cannot trace here, these tests are skipped.
bool can_inject_faults() {
  return have("strace") &&
         std::system("strace -f -o /dev/null -e inject=getpid:error=EIO true >/dev/null 2>&1") == 0;
}

// The status of the program run in `dir` with `arguments` under strace with `tampering`, its
// standard error in `err`. In a sanitizer build the leak check is off: it cannot run under ptrace.
int run_with_faults(const ScratchDir& dir, const std::string& tampering,
                    const std::string& arguments, std::string& err) {
  const ScratchDir logs;
  const int status = shell_in(
      dir, "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o /dev/null " +
               tampering + " " + FASPLICE_BINARY + " " + arguments + " 2>" + logs.path("err"));
  err = ScratchDir::read(logs.path("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An output path, or an index or chain path beside it, that cannot be looked at (EIO on every
// stat and access of it) may hold a file all the same: the run fails, naming it, and changes
// nothing, whether or not an index stood beside the output.
TEST(BesideOutputs, PathThatCannotBeLookedAtFailsTheRunAndChangesNothing) {
  if (!can_inject_faults()) GTEST_SKIP() << "strace cannot inject faults here";
  for (const std::string looked_at : {"out.fa", "out.fa.fai", "out.fa.gzi", "out.chain"}) {
    for (const bool index_beside : {false, true}) {
      SCOPED_TRACE(looked_at + (index_beside ? ", an index beside the output" : ""));
      ScratchDir dir;
      dir.write("g.fa", ">chr1\nACGTACGTAC\n");
      dir.write("ins.fa", ">i\nTTTT\n");
      dir.write("out.fa", ">old\nAC\n");
      dir.write("out.chain", "an earlier chain\n");
      if (index_beside) dir.write("out.fa.fai", "old\t2\t5\t2\t3\n");
      ASSERT_EQ(shell_in(dir, "true < g.fa.fai || " + std::string(FASPLICE_BINARY) +
                                  " -in g.fa -is ins.fa -start 0 -end 0 -out /dev/null"),
                0);  // the inputs' indexes, so that the run below writes none
      std::vector<std::string> before;
      for (const std::string& name : names_in(dir.folder())) {
        before.push_back(name + ": " + ScratchDir::read(dir.path(name)));
      }
      std::string err;
      // The whole record replaced: no chain, so the chain path is one to remove.
      const int status = run_with_faults(
          dir, "-P " + looked_at + " -e inject=%%stat,faccessat,faccessat2:error=EIO",
          "-in g.fa -is ins.fa -start 0 -end 10 -out out.fa -chain out.chain", err);
      EXPECT_EQ(status, 1) << err;
      EXPECT_NE(err.find("'" + looked_at + "': Input/output error\n"), std::string::npos) << err;
      std::vector<std::string> after;
      for (const std::string& name : names_in(dir.folder())) {
        after.push_back(name + ": " + ScratchDir::read(dir.path(name)));
      }
      EXPECT_EQ(after, before);
    }
  }
}

// Old contents that cannot be removed once the new outputs are in place (here every removal
// fails): the run succeeds, since its outputs are right, and names each file left behind. A later
// run that writes the same outputs names them again, and leaves them.
TEST(BesideOutputs, OldContentThatCannotBeRemovedIsNamedNowAndByLaterRuns) {
  if (!can_inject_faults()) GTEST_SKIP() << "strace cannot inject faults here";
  ScratchDir dir;
  const std::string old_genome = ">chr1\nACGTACGTAC\n";
  dir.write("g.fa", old_genome);
  dir.write("ins.fa", ">i\nTTTT\n");
  ASSERT_EQ(run_fasplice(dir, edit("g.fa", "0", "0", "/dev/null")).status, 0);
  ASSERT_TRUE(ScratchDir::exists(dir.path("g.fa.fai")));
  std::string err;
  ASSERT_EQ(run_with_faults(dir, "-e inject=unlink,unlinkat:error=EIO",
                            "-in g.fa -is ins.fa -start 2 -end 4 -out g.fa", err),
            0)
      << err;
  EXPECT_EQ(ScratchDir::read(dir.path("g.fa")), ">chr1\nACTTTTACGTAC\n");
  EXPECT_EQ(ScratchDir::read(dir.path("g.fa.fai")), "chr1\t12\t6\t12\t13\n");
  std::string genome_left, index_left;
  for (const std::string& name : names_in(dir.folder())) {
    if (name.starts_with(".g.fa.fai.")) {
      index_left = name;
    } else if (name.starts_with(".g.fa.")) {
      genome_left = name;
    }
  }
  // Beside g.fa, g.fa.fai, ins.fa and ins.fa.fai: the two left behind, and nothing else.
  ASSERT_EQ(names_in(dir.folder()).size(), 6u) << err;
  ASSERT_FALSE(genome_left.empty() || index_left.empty()) << err;
  EXPECT_EQ(ScratchDir::read(dir.path(genome_left)), old_genome);
  EXPECT_EQ(err, "fasplice: note: could not remove './" + genome_left +
                     "' (Input/output error); it holds the old content of 'g.fa'\n"
                     "fasplice: note: could not remove './" +
                     index_left +
                     "' (Input/output error); it holds the old content of 'g.fa.fai'\n");

  const Outcome later = run_fasplice(dir, edit("g.fa", "0", "0", "g.fa"));
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(later.err,
            "fasplice: note: './" + genome_left +
                "' is a temporary file of 'g.fa' that an earlier run left behind (or that another "
                "run is writing now); it is left as it is\n"
                "fasplice: note: './" +
                index_left +
                "' is a temporary file of 'g.fa.fai' that an earlier run left behind (or that "
                "another run is writing now); it is left as it is\n");
  EXPECT_EQ(ScratchDir::read(dir.path(genome_left)), old_genome);
  EXPECT_TRUE(ScratchDir::exists(dir.path(index_left)));
}

}  // namespace
}  // namespace fasplice
