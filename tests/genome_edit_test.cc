// Runs of the built program that edit records of a whole genome: --record, --reverse-complement
// and --batch. Every other record is passed on; bad tables leave every output path untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::run_fasplice;
using testing_support::ScratchDir;

// Three records of three layouts: lines of 10, CRLF lines of 7, lines of 60.
const std::string kChr1 = ">chr1 first\nACGTACGTAC\nGGGGGCCCCC\nTTA\n";
const std::string kChr2 = ">chr2\r\nAAAAAAA\r\nCCC\r\n";
const std::string kChr3 = ">chr3 third record\n" + std::string(60, 'G') + "\nTTTT\n";
const std::string kGenome = kChr1 + kChr2 + kChr3;
const std::string kInserts = ">gfp\nAACCGT\n>cre\nttg\n";

class GenomeEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("genome.fa", kGenome);
    dir_.write("inserts.fa", kInserts);
  }
  ScratchDir dir_;
};

TEST_F(GenomeEditTest, EditsTheNamedRecordAndPassesTheOthersOn) {
  const auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "-start", "5",
                                           "-end", "8", "--record", "chr1", "-out", "out.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // chr1 in lines of 60; chr2 without its carriage returns, in lines of 60; chr3 as it stood.
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")),
            ">chr1 first\nACGTAAACCGTACGGGGGCCCCCTTA\n>chr2\nAAAAAAACCC\n" + kChr3);

  const auto last = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "-start", "-2",
                                        "-end", "1000", "--record", "chr3", "-rc", "-out", "o.fa"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(ScratchDir::read(dir_.path("o.fa")), kChr1 + ">chr2\nAAAAAAACCC\n>chr3 third record\n" +
                                                     std::string(60, 'G') + "\nTTACGGTT\n");
}

TEST_F(GenomeEditTest, TableEditsManyRecordsFromAGzipTableIntoABgzfGenome) {
  dir_.write("edits.tsv",
             "# record\tstart\tend\tinsert\tstrand\tname\n"
             "chr3\t64\t64\tgfp\t-\treporter\n"
             "\n"
             "chr1\t0\t2\t.\n"
             "chr1\t10\t10\tcre\t+\n"
             "chr1\t10\t10\tgfp\n");
  ASSERT_EQ(std::system(("gzip -f '" + dir_.path("edits.tsv") + "'").c_str()), 0);
  dir_.write("out.fa.gz.fai", "stale\t1\t1\t1\t2\n");
  const auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "inserts.fa", "--batch",
                                           "edits.tsv.gz", "-out", "out.fa.gz"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string expected = ">chr1 first\nGTACGTACttgAACCGTGGGGGCCCCCTTA\n>chr2\nAAAAAAACCC\n" +
                               kChr3.substr(0, kChr3.size() - 1) + "ACGGTT\n";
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
  dir_.write("odd.fa", ">odd\nAC*G\n");
  const auto outcome = run_fasplice(dir_, {"-in", "genome.fa", "-is", "odd.fa", "-start", "1",
                                           "-end", "1", "-rec", "chr2", "-rc", "-out", "out.fa"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "fasplice: cannot reverse-complement record 'odd' of 'odd.fa': '*' at residue 3 has "
            "no complement\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path("out.fa")));
}

}  // namespace
}  // namespace fasplice
