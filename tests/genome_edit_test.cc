// Runs of the built program that edit records of a whole genome: --record, --reverse-complement
// and --batch. Every other record is passed on; bad tables leave every output path untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::run_fasplice;
using testing_support::ScratchDir;

// Three records of three layouts: lines of 10, CRLF lines of 7, lines of 60.
const std::string kChr1 = ">chr1 first\nACGTACGTAC\nGGGGGCCCCC\nTTA\n";
// Ten residues with CRLF line ends. Since this layout is not kept, chr2 comes out as a single LF
// line even in runs that do not edit it.
const std::string kChr2 = ">chr2\r\nAAAAAAA\r\nCCC\r\n";
const std::string kChr3 = ">chr3 third record\n" + std::string(60, 'G') + "\nTTTT\n";
// Constants of one source file are initialised in the order they are written, so this must follow
// the three records it joins.
const std::string kGenome = kChr1 + kChr2 + kChr3;
// The lower-case residues of cre show in the expected outputs that an insert's case is preserved.
const std::string kInserts = ">gfp\nAACCGT\n>cre\nttg\n";

// GoogleTest constructs a new fixture for each test, so files written through dir_ belong to that
// test's own object.
class GenomeEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("genome.fa", kGenome);
    dir_.write("inserts.fa", kInserts);
  }
  ScratchDir dir_;
};

// Start and end count the residues before each cut: 5 and 8 keep ACGTA, drop CGT and resume at AC.
// With AACCGT in between, chr1 goes from 23 to 26 residues.
TEST_F(GenomeEditTest, EditsTheNamedRecordAndPassesTheOthersOn) {
  const auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "-start", "5",
                                           "-end", "8", "--record", "chr1", "-out", "out.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // chr1 in lines of 60; chr2 without its carriage returns, in lines of 60; chr3 as it stood.
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")),
            ">chr1 first\nACGTAAACCGTACGGGGGCCCCCTTA\n>chr2\nAAAAAAACCC\n" + kChr3);

  // On the command line a negative start counts back from the end, and an end past the record is
  // cut to its length. Here -2 and 1000 on 64 residues become 62 and 64, so the last two T are
  // replaced by ACGGTT, the reverse complement of gfp. A table accepts neither form.
  const auto last = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "-start", "-2",
                                        "-end", "1000", "--record", "chr3", "-rc", "-out", "o.fa"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(ScratchDir::read(dir_.path("o.fa")), kChr1 + ">chr2\nAAAAAAACCC\n>chr3 third record\n" +
                                                     std::string(60, 'G') + "\nTTACGGTT\n");
}

TEST_F(GenomeEditTest, TableEditsManyRecordsFromAGzipTableIntoABgzfGenome) {
  // Rows need not follow the genome's order: chr3 comes first. Positions refer to the old record,
  // so the insertions at 10 are unaffected by the deletion of 0-2. Two insertions at one position
  // are allowed and go in by row order, cre before gfp.
  dir_.write("edits.tsv",
             "# record\tstart\tend\tinsert\tstrand\tname\n"
             "chr3\t64\t64\tgfp\t-\treporter\n"
             "\n"
             "chr1\t0\t2\t.\n"
             "chr1\t10\t10\tcre\t+\n"
             "chr1\t10\t10\tgfp\n");
  // gzip replaces edits.tsv with edits.tsv.gz, so the run can only read the compressed table.
  ASSERT_EQ(std::system(("gzip -f '" + dir_.path("edits.tsv") + "'").c_str()), 0);
  // An index left from an earlier output would give wrong offsets for the new one, so the run has
  // to replace it.
  dir_.write("out.fa.gz.fai", "stale\t1\t1\t1\t2\n");
  const auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "--batch",
                                           "edits.tsv.gz", "-out", "out.fa.gz"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Dropping chr3's final newline lets the insert continue its last line, giving TTTTACGGTT and 70
  // residues in all.
  const std::string expected = ">chr1 first\nGTACGTACttgAACCGTGGGGGCCCCCTTA\n>chr2\nAAAAAAACCC\n" +
                               kChr3.substr(0, kChr3.size() - 1) + "ACGGTT\n";
  // These two bytes open every gzip member, and so every BGZF block.
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa.gz")).substr(0, 2), "\x1f\x8b");
  ASSERT_EQ(
      std::system(
          ("gzip -dc '" + dir_.path("out.fa.gz") + "' > '" + dir_.path("out.fa") + "'").c_str()),
      0);
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")), expected);
  // The index beside the output describes every record, as samtools would write it.
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa.gz.fai")),
            "chr1\t30\t12\t30\t31\nchr2\t10\t49\t10\t11\nchr3\t70\t79\t60\t61\n");
  if (std::system("command -v samtools >/dev/null 2>&1") == 0) {
    ASSERT_EQ(std::system(("samtools faidx '" + dir_.path("out.fa") + "'").c_str()), 0);
    EXPECT_EQ(ScratchDir::read(dir_.path("out.fa.fai")),
              ScratchDir::read(dir_.path("out.fa.gz.fai")));
  }
}

TEST_F(GenomeEditTest, BadTablesFailNamingTheLineAndTouchNoOutput) {
  // The messages omit the program's prefix and the final newline, which the loop adds. Line
  // numbers count comment lines, names are matched by case, and an insertion strictly inside a
  // deletion (3-3 within 0-5) counts as an overlap.
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"chr1\t1\t2\n",
       "'edits.tsv' line 1: expected 4 to 6 tab-separated columns (record, start, "
       "end, insert, strand, name), found 3"},
      {"#x\nchr1\t1\t2\tgfp\t+\tname\textra\n",
       "'edits.tsv' line 2: expected 4 to 6 tab-separated columns (record, start, end, insert, "
       "strand, name), found 7"},
      {"chr1\t1.5\t2\tgfp\n",
       "'edits.tsv' line 1: the start '1.5' is not a whole number from 0 on"},
      {"chr1\t1\t-2\tgfp\n", "'edits.tsv' line 1: the end '-2' is not a whole number from 0 on"},
      {"chr1\t5\t2\tgfp\n", "'edits.tsv' line 1: the start (5) is after the end (2)"},
      {"chr2\t5\t11\tgfp\n",
       "'edits.tsv' line 1: the end (11) lies past the end of record 'chr2' (10 residues)"},
      {"1\t0\t0\tgfp\n",
       "'edits.tsv' line 1: 'genome.fa' holds no record '1'; its records are 'chr1', 'chr2', "
       "'chr3'"},
      {"chr1\t0\t0\tGFP\n",
       "'edits.tsv' line 1: 'inserts.fa' holds no record 'GFP'; its records are 'gfp', 'cre'"},
      {"chr1\t0\t0\tgfp\tplus\n", "'edits.tsv' line 1: the strand 'plus' is neither '+' nor '-'"},
      {"chr1\t0\t5\t.\t+\tdel\nchr1\t3\t3\tgfp\t-\tins\n",
       "'edits.tsv': the edits of line 1 ('del') and line 2 ('ins') overlap on record 'chr1' "
       "(0-5 and 3-3)"},
      {"# nothing\n\n", "'edits.tsv' holds no edit"},
  };
  // Existing content shows more than a missing file would: a run that opened its output before
  // checking the table would have emptied it.
  dir_.write("out.fa", "old output\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    dir_.write("edits.tsv", c.table);
    const auto outcome = run_fasplice(
        dir_, {"-in", "genome.fa", "-is", "inserts.fa", "-bat", "edits.tsv", "-out", "out.fa"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, std::string("fasplice: ") + c.message + "\n");
    EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")), "old output\n");
  }
}

TEST_F(GenomeEditTest, AnInsertWithoutComplementFailsNamingTheResidue) {
  // The residue without a complement is the third, and the message counts from one. The insert is
  // at fault here, not the record being edited.
  dir_.write("odd.fa", ">odd\nAC*G\n");
  const auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "odd.fa", "-start", "1",
                                           "-end", "1", "-rec", "chr2", "-rc", "-out", "out.fa"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "fasplice: cannot reverse-complement record 'odd' of 'odd.fa': '*' at residue 3 has "
            "no complement\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path("out.fa")));
}

// Two records named "a" (the second after a blank line), and an insert file with two "x".
const std::string kRepeatedNames = ">a first\nACGTACGT\n>b\nGGGG\n\n>a second\nTTTT\n";
// The name y is unique in this file, so a table can still use it although x is repeated.
const std::string kRepeatedInserts = ">x one\nCC\n>x two\nAA\n>y\nTT\n";
const std::string kTwoA = "2 records named 'a' (line 1 '>a first', line 6 '>a second')";

TEST_F(GenomeEditTest, ANameThatTwoRecordsCarryFailsWhereTheRunLooksItUp) {
  dir_.write("dup.fa", kRepeatedNames);
  dir_.write("dup_inserts.fa", kRepeatedInserts);
  dir_.write("a.gtf", "a\tsrc\tgene\t2\t3\t.\t+\t.\tgene_id \"g\";\n");
  dir_.write("on_a.tsv", "b\t1\t1\ty\na\t0\t0\t.\n");
  dir_.write("x_insert.tsv", "b\t1\t1\tx\n");
  // The first case also has a repeated x among its inserts, yet only a is reported: without a
  // table the insert is taken by its place in the file, so its name is not looked up. The messages
  // are strings, not literals, because they are joined with kTwoA.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-is", "dup_inserts.fa", "-rec", "a", "-start", "1", "-end", "2"},
       "cannot edit record 'a': 'dup.fa' holds " + kTwoA},
      {{"-is", "dup_inserts.fa", "-bat", "on_a.tsv"}, "'on_a.tsv' line 2: 'dup.fa' holds " + kTwoA},
      {{"-is", "dup_inserts.fa", "-bat", "x_insert.tsv"},
       "'x_insert.tsv' line 1: 'dup_inserts.fa' holds 2 records named 'x' (line 1 '>x one', line "
       "3 '>x two')"},
      // Without --record, the first record is edited, and the annotation's lines on 'a' could
      // belong to either record.
      {{"-is", "inserts.fa", "-start", "1", "-end", "2", "-ann", "a.gtf", "-lift", "lifted.gtf"},
       "cannot lift 'a.gtf' through the edit of the first record: 'dup.fa' holds " + kTwoA},
  };
  dir_.write("out.fa", "old output\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments{"-in", "dup.fa", "-out", "out.fa"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto outcome = run_fasplice(dir_, arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "fasplice: " + c.message + "\n");
    EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")), "old output\n");
    // Only the last case asks for a lifted annotation; a refused lift must leave neither the
    // genome nor that file.
    EXPECT_FALSE(std::filesystem::exists(dir_.path("lifted.gtf")));
  }
  // A third record of the name is counted; the header lines named are the first two.
  dir_.write("three.fa", kRepeatedNames + ">a third\nCC\n");
  const auto outcome = run_fasplice(dir_, {"-in", "three.fa", "-is", "inserts.fa", "-rec", "a",
                                           "-start", "1", "-end", "1", "-out", "out.fa"});
  EXPECT_EQ(outcome.err,
            "fasplice: cannot edit record 'a': 'three.fa' holds 3 records named 'a' (line 1 '>a "
            "first', line 6 '>a second' and 1 more)\n");
}

TEST_F(GenomeEditTest, RepeatedNamesThatTheRunDoesNotLookUpKeepWorking) {
  dir_.write("dup.fa", kRepeatedNames);
  dir_.write("dup_inserts.fa", kRepeatedInserts);
  // The first record, by its place; its name is read by nothing.
  auto outcome = run_fasplice(dir_, {"-in", "dup.fa", "-is", "dup_inserts.fa", "-start", "1",
                                     "-end", "2", "-out", "first.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir_.path("first.fa")),
            ">a first\nACCGTACGT\n>b\nACCGTACGT\n>a second\nACCGTACGT\n");
  // Another record by its name, the records named 'a' passed on, lines on 'a' copied as they
  // stand; a table whose names are all unique.
  dir_.write("a.gtf", "a\tsrc\tgene\t2\t3\t.\t+\t.\tgene_id \"g\";\n");
  outcome =
      run_fasplice(dir_, {"-in", "dup.fa", "-is", "dup_inserts.fa", "-rec", "b", "-start", "1",
                          "-end", "1", "-ann", "a.gtf", "-lift", "lifted.gtf", "-out", "named.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The note about writing the first record's residues everywhere must not appear, since a record
  // was named.
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ScratchDir::read(dir_.path("named.fa")),
            ">a first\nACGTACGT\n>b\nGCCGGG\n>a second\nTTTT\n");
  // The edit is on b, so no coordinate on a moves and the lifted file must match its source byte
  // for byte.
  EXPECT_EQ(ScratchDir::read(dir_.path("lifted.gtf")), ScratchDir::read(dir_.path("a.gtf")));
  // Positions 1 to 3 of GGGG give way to TT, leaving GTTG.
  dir_.write("on_b.tsv", "b\t1\t3\ty\n");
  outcome = run_fasplice(
      dir_, {"-in", "dup.fa", "-is", "dup_inserts.fa", "-bat", "on_b.tsv", "-out", "table.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ScratchDir::read(dir_.path("table.fa")),
            ">a first\nACGTACGT\n>b\nGTTG\n>a second\nTTTT\n");
}

TEST_F(GenomeEditTest, AFirstRecordEditOfSeveralRecordsSaysWhatItWrites) {
  auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "-start", "1", "-end",
                                     "1", "-out", "out.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The run succeeds, so this is a note on standard error and not a failure: the result is valid
  // but may surprise someone who expected the other records to be passed on.
  EXPECT_EQ(outcome.err,
            "fasplice: note: 'genome.fa' holds 3 records; each is written with the first record's "
            "edited residues (use --record NAME to edit one record, --batch TABLE for many)\n");
  // Named, or of one record, there is nothing to say.
  dir_.write("one.fa", kChr1);
  // The first list spells out its type because a bare braced list has none from which the loop
  // could deduce its elements.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-in", "one.fa"}, {"-in", "genome.fa", "-rec", "chr1"}}) {
    std::vector<std::string> run = arguments;
    run.insert(run.end(), {"-is", "inserts.fa", "-start", "1", "-end", "1", "-out", "out.fa"});
    outcome = run_fasplice(dir_, run);
    EXPECT_EQ(outcome.status, 0);
    // Joining both streams checks in one comparison that the run is silent on each.
    EXPECT_EQ(outcome.out + outcome.err, "");
  }
}

}  // namespace
}  // namespace fasplice
