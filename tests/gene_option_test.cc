// The gene written over an insert without features, by --gene or a table's name column, read by
// the field's tools: gffread extracts the insert's residues as its transcript, and gt
// gff3validator accepts the lifted GFF3. Each check is skipped, saying why, where its tool is not
// installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::run_fasplice;
using testing_support::ScratchDir;
using testing_support::ScratchDirTest;
using testing_support::shell_in;

// The shell's `command -v` exits with zero when it can resolve the name, and the redirects keep
// its output out of the test log. The name is joined into the command unquoted, so it must be a
// bare program name such as gt.
bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// chr1 of 120 residues, chr2 of 60; the insert "gfp" of 12 residues.
class GeneOptionTest : public ScratchDirTest {
 protected:
  // This override hides the base fixture's SetUp, which therefore has to be called explicitly, and
  // before scratch_ is used.
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::string chr1;
    // This yields the block ATGCA repeated 24 times: index 5k gives 35k + k = 36k, a multiple of
    // 4, so each block starts at A again. No GG occurs on either strand, so a match for the
    // insert's ATGGTGAGCAAG cannot come from chr1's own residues.
    for (int i = 0; i < 120; ++i) chr1 += "ACGT"[(i * 7 + i / 5) % 4];
    scratch_.write("genome.fa", ">chr1\n" + chr1.substr(0, 60) + "\n" + chr1.substr(60) +
                                    "\n>chr2\n" + std::string(60, 'C') + "\n");
    // Runs of a single edit put in gfp, the first record; a table chooses either record by its
    // name.
    scratch_.write("insert.fa", ">gfp\nATGGTGAGCAAG\n>tag\nGGGCCC\n");
  }

  // The transcripts that gffread extracts from new.fa with `annotation`.
  std::string gffread_transcripts(const std::string& annotation) const {
    // An EXPECT in this helper records a failure without ending the test, and the message quotes
    // gffread's own errors from the file they were sent to. The program must have written new.fa
    // before this is called.
    EXPECT_EQ(shell_in(scratch_, "gffread -w tx.fa -g new.fa " + annotation + " 2>gffread.err"), 0)
        << scratch_.read(path("gffread.err"));
    return scratch_.read(path("tx.fa"));
  }
};

TEST_F(GeneOptionTest, GtfGeneOnTheMinusStrandGivesTheInsertBackThroughGffread) {
  // Genes a (5-20) and b (70-90) both lie clear of the cut at 40-50, so the edit splits no
  // feature. Their biotype is lncRNA, which makes the protein_coding expected on the new gene
  // distinguishable from a value copied from a neighbour.
  scratch_.write("genes.gtf",
                 "chr1\tsrc\tgene\t5\t20\t.\t+\t.\tgene_id \"a\"; gene_biotype \"lncRNA\";\n"
                 "chr1\tsrc\ttranscript\t5\t20\t.\t+\t.\tgene_id \"a\"; transcript_id \"a.1\";\n"
                 "chr1\tsrc\texon\t5\t20\t.\t+\t.\tgene_id \"a\"; transcript_id \"a.1\";\n"
                 "chr1\tsrc\tgene\t70\t90\t.\t-\t.\tgene_id \"b\"; gene_biotype \"lncRNA\";\n"
                 "chr2\tsrc\tgene\t1\t9\t.\t+\t.\tgene_id \"c\"; gene_name \"C\";\n");
  const auto outcome =
      run_fasplice(scratch_, {"-in", "genome.fa", "-is", "insert.fa", "--record", "chr1", "-start",
                              "40", "-end", "50", "-rc", "-out", "new.fa", "-ann", "genes.gtf",
                              "-lift", "new.gtf", "--gene", "GFP"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string lifted = scratch_.read(path("new.gtf"));
  // The cut keeps residues 1 to 40, so the 12 inserted ones take 41 to 52 in GTF's one-based,
  // inclusive coordinates. The strand is minus because -rc put the insert in reversed.
  EXPECT_NE(lifted.find("chr1\tfasplice\texon\t41\t52\t.\t-\t.\tgene_id \"GFP\"; transcript_id "
                        "\"GFP.t1\"; gene_name \"GFP\"; gene_biotype \"protein_coding\";"),
            std::string::npos)
      << lifted;
  // Before the first line that starts after the cut.
  EXPECT_LT(lifted.find("gene_id \"GFP\""), lifted.find("gene_id \"b\""));
  // The skip leaves the test at once, so it stands after the checks of the lifted text, which need
  // no tool.
  if (!have("gffread")) GTEST_SKIP() << "gffread is not installed";
  const std::string transcripts = gffread_transcripts("new.gtf");
  EXPECT_NE(transcripts.find(">GFP.t1"), std::string::npos) << transcripts;
  // The new genome holds CTTGCTCACCAT here. gffread reverse-complements a minus-strand transcript,
  // which turns that back into the insert as its file spells it; a wrong strand in the annotation
  // would give the reversed text instead.
  EXPECT_NE(transcripts.find("ATGGTGAGCAAG"), std::string::npos) << transcripts;
}

TEST_F(GeneOptionTest, TableNamesGiveGff3GenesThatGtValidates) {
  // The edits lengthen chr1 from 120 to 120 + 12 - 10 + 12 = 134 residues, and gene b moves from
  // 100-110 to 114-124. A sequence-region line still ending at 120 would no longer contain b,
  // which gt rejects.
  scratch_.write("genes.gff3",
                 "##gff-version 3\n"
                 "##sequence-region chr1 1 120\n"
                 "chr1\tsrc\tgene\t5\t20\t.\t+\t.\tID=a;biotype=lncRNA\n"
                 "chr1\tsrc\tmRNA\t5\t20\t.\t+\t.\tID=a.1;Parent=a\n"
                 "chr1\tsrc\texon\t5\t20\t.\t+\t.\tParent=a.1\n"
                 "chr1\tsrc\tgene\t100\t110\t.\t-\t.\tID=b\n");
  // One name twice, a deletion with a name, an edit without one.
  scratch_.write("edits.tsv",
                 "chr1\t30\t30\tgfp\t+\tGFP\n"
                 "chr1\t60\t70\t.\t+\tgone\n"
                 "chr1\t80\t80\tgfp\t-\tGFP\n"
                 "chr2\t10\t10\ttag\n");
  const auto outcome =
      run_fasplice(scratch_, {"-in", "genome.fa", "-is", "insert.fa", "-bat", "edits.tsv", "-out",
                              "new.fa", "-ann", "genes.gff3", "-lift", "new.gff3"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string lifted = scratch_.read(path("new.gff3"));
  // An insertion at 30 goes in after residue 30, so its 12 residues are 31 to 42.
  EXPECT_NE(lifted.find("chr1\tfasplice\tgene\t31\t42\t.\t+\t.\tID=GFP;Name=GFP;"),
            std::string::npos)
      << lifted;
  // Before position 80 the table has added 12 residues and removed 10, so the second copy starts
  // after 82 and covers 83 to 94. As GFP is taken by the first copy, this one gets the suffix _2,
  // which its transcript ID and Parent must share.
  EXPECT_NE(lifted.find("chr1\tfasplice\tmRNA\t83\t94\t.\t-\t.\tID=GFP_2.t1;Parent=GFP_2;"),
            std::string::npos)
      << lifted;
  // A deletion puts in no residues for a gene to cover, so its name must not reach the annotation
  // at all.
  EXPECT_EQ(lifted.find("gone"), std::string::npos);
  // A plain condition is used here because GTEST_SKIP would also leave out the gffread checks
  // below.
  if (have("gt")) {
    EXPECT_EQ(shell_in(scratch_, "gt gff3validator new.gff3 >gt.out 2>&1"), 0)
        << scratch_.read(path("gt.out"));
  }
  if (!have("gffread")) GTEST_SKIP() << "gffread is not installed";
  const std::string transcripts = gffread_transcripts("new.gff3");
  EXPECT_NE(transcripts.find(">GFP.t1"), std::string::npos) << transcripts;
  EXPECT_NE(transcripts.find(">GFP_2.t1"), std::string::npos) << transcripts;
  // Both copies, the second on the minus strand, read back as the insert.
  const std::size_t first = transcripts.find("ATGGTGAGCAAG");
  EXPECT_NE(first, std::string::npos) << transcripts;
  // Searching from first + 1 demands a second occurrence, not the same one again.
  EXPECT_NE(transcripts.find("ATGGTGAGCAAG", first + 1), std::string::npos) << transcripts;
}

TEST_F(GeneOptionTest, UsageAndNameErrors) {
  // The name GFP is already taken on chr2, while the edits below are on chr1: names must be unique
  // across the whole annotation, not just within the edited record.
  scratch_.write("genes.gtf",
                 "chr1\tsrc\tgene\t5\t20\t.\t+\t.\tgene_id \"a\";\n"
                 "chr2\tsrc\tgene\t1\t9\t.\t+\t.\tgene_id \"c\"; gene_name \"GFP\";\n");
  scratch_.write("edits.tsv", "chr1\t30\t30\tgfp\t+\tGFP\n");
  const std::vector<std::string> single = {"-in",  "genome.fa", "-is",    "insert.fa",
                                           "-rec", "chr1",      "-start", "30",
                                           "-end", "30",        "-out",   "new.fa"};
  // Each call extends a fresh copy of the base arguments, so one run's options do not leak into
  // the next.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = single;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  // With a table, gene names come from its name column, so a single --gene beside it is a usage
  // error. Such errors exit with 2, whereas bad names and conflicts with the input files exit with
  // 1.
  const auto batch =
      run_fasplice(scratch_, {"-in", "genome.fa", "-is", "insert.fa", "-bat", "edits.tsv", "-out",
                              "new.fa", "-ann", "genes.gtf", "-lift", "new.gtf", "-gene", "GFP"});
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.err.find("argument -gene/--gene: not allowed with argument -bat/--batch"),
            std::string::npos)
      << batch.err;
  const auto no_lift = run_fasplice(scratch_, with({"--gene", "GFP"}));
  EXPECT_EQ(no_lift.status, 2);
  EXPECT_NE(no_lift.err.find("argument -gene/--gene needs -lift/--lifted-annotation"),
            std::string::npos)
      << no_lift.err;
  const auto taken =
      run_fasplice(scratch_, with({"-ann", "genes.gtf", "-lift", "new.gtf", "--gene", "GFP"}));
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("genes.gtf' line 2: gene_name 'GFP' is used here already"),
            std::string::npos)
      << taken.err;
  // None of the runs so far may succeed, so finding neither file shows that a refused name stops
  // the program before it leaves any output.
  EXPECT_FALSE(ScratchDir::exists(path("new.gtf")));
  EXPECT_FALSE(ScratchDir::exists(path("new.fa")));
  const auto bad_name =
      run_fasplice(scratch_, with({"-ann", "genes.gtf", "-lift", "new.gtf", "--gene", "G F"}));
  EXPECT_EQ(bad_name.status, 1);
  EXPECT_NE(bad_name.err.find("the gene name 'G F' cannot stand as an ID"), std::string::npos)
      << bad_name.err;
}

// A name from a table is named by the table's file and line, where it cannot stand as an ID and
// where the annotation uses it already.
TEST_F(GeneOptionTest, TableNameErrorsNameTheTableLine) {
  scratch_.write("genes.gtf",
                 "chr1\tsrc\tgene\t5\t20\t.\t+\t.\tgene_id \"a\";\n"
                 "chr2\tsrc\tgene\t1\t9\t.\t+\t.\tgene_id \"c\"; gene_name \"GFP\";\n");
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"# record start end insert strand name\nchr1\t30\t30\tgfp\t+\tGFP\n",
       "fasplice: 'genes.gtf' line 2: gene_name 'GFP' is used here already, and the gene generated "
       "over the insert of 'edits.tsv' line 2, named 'GFP', would use it too: two loci would share "
       "it\n"},
      {"chr1\t30\t30\tgfp\t+\tok\nchr1\t40\t40\tgfp\t-\tG;F\n",
       "fasplice: 'edits.tsv' line 2: the gene name 'G;F' in the name column cannot stand as an "
       "ID: "
       "it must be printable ASCII without spaces, quotes or any of ;=,&%\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    scratch_.write("edits.tsv", c.table);
    const auto outcome =
        run_fasplice(scratch_, {"-in", "genome.fa", "-is", "insert.fa", "-bat", "edits.tsv", "-out",
                                "new.fa", "-ann", "genes.gtf", "-lift", "new.gtf"});
    EXPECT_EQ(outcome.status, 1);
    // Comparing for equality, not searching, also rules out any further notes or errors.
    EXPECT_EQ(outcome.err, c.message);
    EXPECT_FALSE(ScratchDir::exists(path("new.fa")));
  }
}

}  // namespace
}  // namespace fasplice
