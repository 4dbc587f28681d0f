// The optional outputs -wi (the output's index written whatever stood beside it) and -undo (the
// chain back from the new genome to the old one), as a run writes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::have;
using testing_support::in_lines_of_60;
using testing_support::Outcome;
using testing_support::run_fasplice;
using testing_support::ScratchDir;
using testing_support::shell_in;

// Where no index stood beside the output, -wi writes the .fai (and the .gzi of a BGZF output) that
// samtools writes for it, byte for byte, whichever way the output was written; without -wi none.
TEST(WithIndex, WritesTheIndexesThatSamtoolsWrites) {
  if (!have("samtools") || !have("bgzip")) GTEST_SKIP() << "samtools and bgzip are needed";
  std::string residues;
  for (int i = 0; i < 90000; ++i) residues += "ACGT"[(i * 7 + i / 13) % 4];
  const std::string genome = ">chr1 one\n" + in_lines_of_60(residues) + ">chr2\n" +
                             in_lines_of_60(residues.substr(100, 300)) + ">chr3\nACGTA\n";
  const struct {
    const char* name;
    const char* output;
    std::vector<std::string> edit;
  } cases[] = {
      {"first record of each, plain", "out.fa", {"-start", "100", "-end", "4000"}},
      {"first record of each, BGZF", "out.fa.gz", {"-start", "3", "-end", "3"}},
      {"one record, plain", "out.fa", {"-rec", "chr2", "-start", "5", "-end", "6"}},
      {"one record, BGZF over blocks",
       "out.fa.bgz",
       {"-rec", "chr1", "-start", "70000", "-end", "70010", "-thr", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("g.fa", genome);
    dir.write("ins.fa", ">i\nNNNNNNNN\n");
    std::vector<std::string> arguments = {"-in", "g.fa", "-is", "ins.fa", "-out", c.output};
    arguments.insert(arguments.end(), c.edit.begin(), c.edit.end());
    // The inputs' own indexes are written by a first run; without -wi the output gets none.
    Outcome outcome = run_fasplice(dir, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string output = c.output;
    EXPECT_FALSE(ScratchDir::exists(dir.path(output + ".fai")));
    EXPECT_FALSE(ScratchDir::exists(dir.path(output + ".gzi")));

    arguments.push_back("--with-index");
    outcome = run_fasplice(dir, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("no index written"), std::string::npos) << outcome.err;
    const std::string copy = "copy" + output.substr(3);
    ASSERT_EQ(shell_in(dir, "cp " + output + " " + copy + " && samtools faidx " + copy), 0);
    const bool bgzf = output.ends_with("gz") || output.ends_with("bgz");
    ASSERT_EQ(ScratchDir::exists(dir.path(copy + ".gzi")), bgzf);
    for (const std::string kind : {".fai", ".gzi"}) {
      ASSERT_EQ(ScratchDir::exists(dir.path(output + kind)),
                ScratchDir::exists(dir.path(copy + kind)))
          << kind;
      if (ScratchDir::exists(dir.path(copy + kind))) {
        EXPECT_EQ(ScratchDir::read(dir.path(output + kind)),
                  ScratchDir::read(dir.path(copy + kind)))
            << kind;
      }
    }
    if (bgzf) {
      // What bgzip writes as the block index of the same file.
      ASSERT_EQ(shell_in(dir, "bgzip -r -I made_by_bgzip.gzi " + output), 0);
      EXPECT_EQ(ScratchDir::read(dir.path(output + ".gzi")),
                ScratchDir::read(dir.path("made_by_bgzip.gzi")));
    }
    EXPECT_EQ(dir.hidden_entry_count(), 0u);
  }
}

// Where no index can describe the output, -wi writes none, removes the one beside it, and says why;
// a .gzi beside a plain output goes too.
TEST(WithIndex, NoIndexWhereNoneDescribesTheOutput) {
  ScratchDir dir;
  dir.write("g.fa", ">chr1\nACGTACGT\n>chr2\nACGT\n");
  dir.write("empty.fa", ">e\n");
  dir.write("ins.fa", ">i\nTT\n");
  dir.write("out.fa.fai", "old\n");
  dir.write("out.fa.gzi", "old\n");
  Outcome outcome = run_fasplice(dir, {"-in", "g.fa", "-is", "empty.fa", "-rec", "chr2", "-start",
                                       "0", "-end", "4", "-out", "out.fa", "-wi"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa")), ">chr1\nACGTACGT\n>chr2\n\n");
  EXPECT_NE(outcome.err.find("note: no index written beside 'out.fa'"), std::string::npos)
      << outcome.err;
  EXPECT_FALSE(ScratchDir::exists(dir.path("out.fa.fai")));
  EXPECT_FALSE(ScratchDir::exists(dir.path("out.fa.gzi")));

  // An index that can be written goes beside the plain output, and no .gzi.
  dir.write("out.fa.gzi", "old\n");
  outcome = run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-rec", "chr2", "-start", "0",
                               "-end", "4", "-out", "out.fa", "-wi"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("out.fa.fai")), "chr1\t8\t6\t8\t9\nchr2\t2\t21\t2\t3\n");
  EXPECT_FALSE(ScratchDir::exists(dir.path("out.fa.gzi")));
}

// An output into a pipe or descriptor has nothing beside it to index: refused before anything is
// read or written.
TEST(WithIndex, RefusedForAnOutputWrittenDirectly) {
  ScratchDir dir;
  dir.write("g.fa", ">chr1\nACGTACGT\n");
  dir.write("ins.fa", ">i\nTT\n");
  const Outcome outcome = run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-start", "1", "-end",
                                             "2", "-out", "/dev/stdout", "-wi"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("argument -wi/--with-index: -out/--output '/dev/stdout' is written "
                             "directly"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(ScratchDir::exists(dir.path("g.fa.fai")));
}

// -undo writes the chain back beside the chain forth, committed with them; where no residue aligns
// it writes none, says so, and an earlier run's file at that path goes.
TEST(UndoChain, WrittenWithTheOtherOutputsAndRemovedWhereNoneAligns) {
  ScratchDir dir;
  dir.write("g.fa", ">chr1\nACGTACGTAC\n>chr2\nGGGG\n");
  dir.write("ins.fa", ">i\nTTTT\n");
  Outcome outcome = run_fasplice(
      dir, {"-in", "g.fa", "-is", "ins.fa", "-rec", "chr1", "-start", "3", "-end", "6", "-out",
            "out.fa", "-chain", "to_new.chain", "--undo-chain", "to_old.chain"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir.path("to_new.chain")),
            "chain 7 chr1 10 + 0 10 chr1 11 + 0 11 1\n3 3 4\n4\n\n"
            "chain 4 chr2 4 + 0 4 chr2 4 + 0 4 2\n4\n\n");
  EXPECT_EQ(ScratchDir::read(dir.path("to_old.chain")),
            "chain 7 chr1 11 + 0 11 chr1 10 + 0 10 1\n3 4 3\n4\n\n"
            "chain 4 chr2 4 + 0 4 chr2 4 + 0 4 2\n4\n\n");

  outcome = run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-start", "0", "-end", "10", "-out",
                               "out.fa", "-undo", "to_old.chain"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("note: no chain written to 'to_old.chain': the whole of record "
                             "'chr1' is replaced"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(ScratchDir::exists(dir.path("to_old.chain")));
  EXPECT_EQ(dir.hidden_entry_count(), 0u);

  // Over the chain forth, the run fails and changes nothing.
  outcome = run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-start", "1", "-end", "2", "-out",
                               "new.fa", "-chain", "c.chain", "-undo", "./c.chain"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("-chain/--chain 'c.chain' and -undo/--undo-chain './c.chain' are the "
                             "same file"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(ScratchDir::exists(dir.path("new.fa")));
}

}  // namespace
}  // namespace fasplice
