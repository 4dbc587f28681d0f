// The lifted annotation as the program writes it: BGZF where its name asks for it, so that tabix
// indexes a sorted one, and a note on standard error for added features that match no insert.
// The tool checks are skipped, saying why, where a tool is not installed (Debian packages gzip,
// tabix).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::Outcome;
using testing_support::run_fasplice;
using testing_support::ScratchDir;

using testing_support::shell_in;

// chr1 of 2,000 residues and a sorted GTF of genes on it; the insert "gfp" of 30 residues.
class LiftedAnnotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string residues;
    for (int i = 0; i < 2000; ++i) residues += "ACGT"[(i * 7 + i / 3) % 4];
    dir_.write("g.fa", ">chr1\n" + residues + "\n");
    dir_.write("ins.fa", ">gfp\n" + residues.substr(0, 30) + "\n");
    std::string genes;
    for (int start = 1; start < 1900; start += 50) {
      const std::string ids = "gene_id \"g" + std::to_string(start) + "\"; transcript_id \"t" +
                              std::to_string(start) + "\";";
      for (const auto& [type, length] :
           {std::pair{"transcript", 80}, std::pair{"exon", 80}, std::pair{"start_codon", 2}}) {
        genes += "chr1\tsrc\t" + std::string(type) + "\t" + std::to_string(start) + "\t" +
                 std::to_string(start + length) + "\t.\t+\t.\t" + ids + "\n";
      }
    }
    dir_.write("genes.gtf", genes);
  }

  // An edit that splits exons and removes a start codon: its outputs out.fa and `lifted`.
  Outcome lift_to(const std::string& lifted, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"-in",  "g.fa",      "-is",   "ins.fa", "-start",
                                          "1000", "-end",      "1040",  "-out",   "out.fa",
                                          "-ann", "genes.gtf", "-lift", lifted};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run_fasplice(dir_, arguments);
  }

  ScratchDir dir_;
};

TEST_F(LiftedAnnotationTest, CompressedByItsNameForTabix) {
  if (std::system("command -v bgzip >/dev/null && command -v tabix >/dev/null && "
                  "command -v zcat >/dev/null") != 0) {
    GTEST_SKIP() << "bgzip, tabix and zcat are needed (Debian packages tabix, gzip)";
  }
  Outcome outcome = lift_to("plain.gtf");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_NE(ScratchDir::read(dir_.path("plain.gtf.unmapped")), "");
  for (const std::string name : {"out.gtf.gz", "out.gtf.bgz"}) {
    for (const std::string threads : {"1", "2"}) {
      SCOPED_TRACE(name + " on " + threads + " threads");
      outcome = lift_to(name, {"-thr", threads});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(shell_in(dir_, "zcat " + name + " | cmp - plain.gtf && tabix -f -p gff " + name),
                0);
      // The unmapped file beside it is plain text, as its own name says.
      EXPECT_EQ(ScratchDir::read(dir_.path(name + ".unmapped")),
                ScratchDir::read(dir_.path("plain.gtf.unmapped")));
    }
  }
}

TEST_F(LiftedAnnotationTest, SaysHowManyAddedFeaturesMatchNoInsert) {
  dir_.write("edits.tsv", "chr1\t1000\t1000\tgfp\t+\treporter\n");
  dir_.write("add.gtf",
             "GFP\tsrc\ttranscript\t1\t30\t.\t+\t.\tgene_id \"G\"; transcript_id \"G.1\";\n"
             "GFP\tsrc\texon\t1\t30\t.\t+\t.\tgene_id \"G\"; transcript_id \"G.1\";\n");
  const Outcome outcome =
      run_fasplice(dir_, {"-in", "g.fa", "-is", "ins.fa", "--batch", "edits.tsv", "-out", "out.fa",
                          "-ann", "genes.gtf", "-add", "add.gtf", "-lift", "out.gtf"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err,
            "fasplice: note: 2 features of 'add.gtf' are on records that no edit puts in; "
            "written to 'out.gtf.unmapped'\n");
  EXPECT_NE(ScratchDir::read(dir_.path("out.gtf.unmapped"))
                .find("#Added, on a record that no edit puts in\nGFP\tsrc\texon\t1\t30"),
            std::string::npos);
  // The named insert has no features of its own: it gets its gene.
  EXPECT_NE(ScratchDir::read(dir_.path("out.gtf")).find("gene_id \"reporter\""), std::string::npos);
}

}  // namespace
}  // namespace fasplice
