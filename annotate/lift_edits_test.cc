// Lifting through a plan of several edits on several records: features over two edits, records
// that no edit changes, and the insert's features placed at every edit that puts it in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate/lift_annotation.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::edit_of;
using testing_support::plan_of;

// chr1 (100 residues): [20, 32) replaced by the 5 residues of "gfp", and "gfp" again put in at
// 60, reverse-complemented. New chr1 (98): old [0, 20), gfp at 20, old [32, 60) at 25, gfp at 53,
// old [60, 100) at 58. chr2 is not edited; chrZ is not in the FASTA input.
EditPlan two_edit_plan() {
  EditPlan plan = plan_of({{"chr1", 100}, {"chr2", 50}},
                          {{"chr1", {edit_of(20, 32, 5, "gfp"), edit_of(60, 60, 5, "gfp", true)}}});
  plan.added_features_by_insert_name = true;
  return plan;
}

std::string gff3(const std::string& seqid, const std::string& type, int start, int end,
                 const std::string& attributes, char strand = '+', const std::string& phase = ".") {
  return seqid + "\tsrc\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t" + strand + "\t" + phase + "\t" + attributes + "\n";
}

class LiftEditsTest : public testing_support::LiftFixture {
 protected:
  const EditPlan plan_ = two_edit_plan();
};

TEST_F(LiftEditsTest, Gff3FeaturesOverTwoEditsAndRecordsLeftAlone) {
  const std::string chr2_line = "chr2\tsrc\tgene\t1\t10\t.\t+\t.\tID=x;Note=kept  as  it  is\r\n";
  const std::string annotation =
      "##gff-version 3\n"
      "##sequence-region chr1 1 100\n"
      "##sequence-region chr2 1 50\n" +
      gff3("chr1", "gene", 5, 15, "ID=a") + gff3("chr1", "gene", 11, 90, "ID=g") +
      gff3("chr1", "CDS", 15, 70, "Parent=t", '+', "1") +
      gff3("chr1", "CDS", 25, 65, "Parent=u", '-', "2") + gff3("chr1", "exon", 22, 28, "Parent=t") +
      chr2_line + gff3("chrZ", "gene", 1, 10, "ID=z") + gff3("chr1", "gene", 91, 95, "ID=b");
  const Lifted result = lift_text(plan_, annotation);
  const std::string split = ";lift_change=split";
  EXPECT_EQ(result.lifted,
            "##gff-version 3\n"
            "##sequence-region chr1 1 98\n"
            "##sequence-region chr2 1 50\n" +
                gff3("chr1", "gene", 5, 15, "ID=a") +
                gff3("chr1", "gene", 11, 88, "ID=g;lift_change=contains_edit") +
                // Cut in three; each piece's phase from the old frame, from the 5' end. The
                // pieces go by their new starts: the third after the next line's first piece.
                gff3("chr1", "CDS", 15, 20, "Parent=t" + split, '+', "1") +
                gff3("chr1", "CDS", 26, 53, "Parent=t" + split, '+', "1") +
                // Its start lies in the first removed range.
                gff3("chr1", "CDS", 26, 53, "Parent=u;lift_change=split,trimmed", '-', "0") +
                gff3("chr1", "CDS", 59, 68, "Parent=t" + split, '+', "0") +
                gff3("chr1", "CDS", 59, 63, "Parent=u" + split, '-', "2") + chr2_line +
                gff3("chr1", "gene", 89, 93, "ID=b"));
  EXPECT_EQ(result.unmapped, "#Deleted in new\n" + gff3("chr1", "exon", 22, 28, "Parent=t") +
                                 "#Record not in the FASTA input\n" +
                                 gff3("chrZ", "gene", 1, 10, "ID=z"));
  EXPECT_EQ(result.summary.unchanged, 2u);  // the chr1 gene before the edits and the chr2 gene
  EXPECT_EQ(result.summary.shifted, 1u);
  EXPECT_EQ(result.summary.changed, 3u);
  EXPECT_EQ(result.summary.unmapped, 2u);
}

TEST_F(LiftEditsTest, GtfContainerTrimmedAtOneEndHoldsTheOtherEdit) {
  const std::string attributes = "gene_id \"g\"; transcript_id \"t\";";
  const std::string annotation = "chr1\tsrc\ttranscript\t26\t70\t.\t+\t.\t" + attributes + "\n" +
                                 "chr2\tsrc\texon\t1\t5\t.\t+\t.\t" + attributes + "\n";
  EXPECT_EQ(lift_text(plan_, annotation).lifted,
            "chr1\tsrc\ttranscript\t26\t68\t.\t+\t.\t" + attributes +
                " lift_change \"contains_edit,trimmed\";\n" + "chr2\tsrc\texon\t1\t5\t.\t+\t.\t" +
                attributes + "\n");
}

TEST_F(LiftEditsTest, BedBlocksAndThickPartThroughTwoEdits) {
  const std::string annotation =
      "chr1\t10\t90\ttx\t0\t+\t15\t70\t0\t3\t20,40,10,\t0,25,70,\n"
      "chr1\t50\t70\tx\n"
      "chr2\t5\t6\ty\n";
  // Blocks [10, 30) (its end removed), [35, 75) (cut by the insertion at 60), [80, 90).
  EXPECT_EQ(lift_text(plan_, annotation).lifted,
            "chr1\t10\t88\ttx\t0\t+\t15\t68\t0\t4\t10,25,15,10,\t0,18,48,68,\n"
            "chr1\t43\t68\tx\n"
            "chr2\t5\t6\ty\n");
}

TEST_F(LiftEditsTest, AddedFeaturesAtEveryEditOfTheirInsert) {
  const std::string annotation = "##gff-version 3\n" + gff3("chr1", "gene", 5, 15, "ID=a") +
                                 gff3("chr1", "gene", 41, 50, "ID=b") +
                                 gff3("chr1", "gene", 61, 70, "ID=c");
  const std::string added = "##gff-version 3\n" + gff3("gfp", "gene", 1, 5, "ID=gfp") +
                            gff3("gfp", "CDS", 1, 3, "ID=cds;Parent=gfp,x", '+', "0") +
                            gff3("other", "gene", 1, 2, "ID=o");
  const std::string inserted = ";lift_change=inserted";
  const Lifted result = lift_text(plan_, annotation, added);
  // The second copy is mirrored within the insert, on the other strand, its IDs suffixed.
  EXPECT_EQ(result.lifted,
            "##gff-version 3\n" + gff3("chr1", "gene", 5, 15, "ID=a") +
                gff3("chr1", "gene", 21, 25, "ID=gfp" + inserted) +
                gff3("chr1", "CDS", 21, 23, "ID=cds;Parent=gfp,x" + inserted, '+', "0") +
                gff3("chr1", "gene", 34, 43, "ID=b") +
                gff3("chr1", "gene", 54, 58, "ID=gfp_2" + inserted, '-') +
                gff3("chr1", "CDS", 56, 58, "ID=cds_2;Parent=gfp_2,x_2" + inserted, '-', "0") +
                gff3("chr1", "gene", 59, 68, "ID=c"));
  EXPECT_EQ(result.summary.added, 4u);

  // GTF, with the copies after the record's last line.
  const std::string gtf_added =
      "gfp\tins\ttranscript\t1\t3\t.\t+\t.\tgene_id \"gfp\"; transcript_id \"gfp.1\";\n";
  EXPECT_EQ(
      lift_text(plan_, "chr1\tsrc\texon\t1\t5\t.\t+\t.\tgene_id \"a\"; transcript_id \"a.1\";\n",
                gtf_added)
          .lifted,
      "chr1\tsrc\texon\t1\t5\t.\t+\t.\tgene_id \"a\"; transcript_id \"a.1\";\n"
      "chr1\tins\ttranscript\t21\t23\t.\t+\t.\tgene_id \"gfp\"; transcript_id \"gfp.1\"; "
      "lift_change \"inserted\";\n"
      "chr1\tins\ttranscript\t56\t58\t.\t-\t.\tgene_id \"gfp_2\"; transcript_id "
      "\"gfp.1_2\"; lift_change \"inserted\";\n");

  // BED: the mirrored copy's thick part and blocks too.
  EXPECT_EQ(lift_text(plan_, "chr1\t0\t5\n", "gfp\t0\t4\tf\t0\t+\t1\t4\t0\t2\t1,2,\t0,2,\n").lifted,
            "chr1\t0\t5\n"
            "chr1\t20\t24\tf\t0\t+\t21\t24\t0\t2\t1,2,\t0,2,\n"
            "chr1\t54\t58\tf\t0\t-\t54\t57\t0\t2\t2,1,\t0,3,\n");
}

// Added features on a record that no edit puts in ("GFP" for the insert "gfp") go to the
// unmapped file, and the summary says how many; a named insert left without features gets its
// gene all the same.
TEST_F(LiftEditsTest, AddedFeaturesOfNoInsertGoToTheUnmappedFile) {
  EditPlan plan = two_edit_plan();
  plan.edited[0].edits[0].label = "GFP";
  const std::string annotation = "##gff-version 3\n" + gff3("chr1", "gene", 5, 15, "ID=a");
  const std::string gene = gff3("GFP", "gene", 1, 5, "ID=gfp");
  const std::string cds = gff3("GFP", "CDS", 2, 4, "Parent=gfp", '+', "0");
  const std::string reason = "#Added, on a record that no edit puts in\n";
  const struct {
    std::string added;
    std::string note;  // with the added file's path before it
  } cases[] = {
      {"##gff-version 3\n" + gene, "1 feature of '" + path("added.in") + "' is on a record"},
      {"##gff-version 3\n" + gene + cds, "2 features of '" + path("added.in") + "' are on records"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.note);
    const Lifted result = lift_text(plan, annotation, test.added);
    EXPECT_EQ(result.unmapped, reason + gene + (test.note.starts_with('2') ? reason + cds : ""));
    EXPECT_EQ(result.summary.unmatched_added, test.note.starts_with('2') ? 2u : 1u);
    EXPECT_EQ(result.summary.added, 0u);
    EXPECT_EQ(result.summary.generated, 1u);
    EXPECT_NE(result.lifted.find("\tgene\t21\t25\t.\t+\t.\tID=GFP;"), std::string::npos)
        << result.lifted;
    EXPECT_EQ(result.summary.notes,
              std::vector<std::string>{test.note + " that no edit puts in; written to '" +
                                       path("lifted.out.unmapped") + "'"});
  }
}

TEST_F(LiftEditsTest, NamesNoFeatureOnAnyRecordOfTheFastaInput) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + std::string(...).
  const std::string annotation = std::string("'").append(path("annotation.in")).append("' ");
  EXPECT_EQ(lift_error(plan_, "chrZ\t0\t5\nchrY\t0\t5\n"),
            annotation +
                "names no feature on any record of the FASTA input; the records it names are "
                "'chrZ', 'chrY'");
  EXPECT_EQ(lift_error(plan_, "chr1\t90\t101\n"),
            annotation +
                "line 1: the feature ends at 101, past the end of record 'chr1' (100 residues): "
                "the annotation does not describe this sequence");
}

}  // namespace
}  // namespace fasplice
