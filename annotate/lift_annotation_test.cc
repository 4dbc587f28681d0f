// Lifting GFF3, GTF and BED through an edit: a table of overlap cases per format, then the
// parts of a whole file (line order, other records, directives, added features) and the errors.
#include "annotate/lift_annotation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/io/error.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::LiftFixture;
using testing_support::read_file;
using testing_support::repeated_splice_plan;
using testing_support::ScratchDir;

// 100 residues; [40, 60) replaced by 5: D = -15, new length 85.
const EditPlan kReplace = repeated_splice_plan("chr1", 100, 40, 60, 5);
// 5 residues put in at 40.
const EditPlan kInsert = repeated_splice_plan("chr1", 100, 40, 40, 5);
// Start past end: [40, 60) stand twice; the first copy keeps its place, and what follows 60
// moves by the insert and the second copy, 25.
const EditPlan kDoubled = repeated_splice_plan("chr1", 100, 60, 40, 5);

// One feature line lifted alone through one plan. `edit` is a reference, so a row must name a plan
// that outlives it, as the constants above do.
struct LineCase {
  const char* name;
  const EditPlan& edit;
  std::string line;
  std::string lifted;  // lines, each ending in '\n'; empty when the feature is unmapped
};

// Start and end count from 1 and both are included, so the residues [30, 70) are written 31 to 70.
// The line has no line feed: callers add it, or leave it out to test a last line without one.
std::string gff3(const std::string& type, int start, int end, const std::string& attributes,
                 char strand = '+', const std::string& phase = ".") {
  return "chr1\tsrc\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t" + strand + "\t" + phase + "\t" + attributes;
}

// Each line gets the same IDs, g and t, so a test that needs others must replace them in the text.
// `extra` follows the last ';' directly and brings its own leading space.
std::string gtf(const std::string& type, int start, int end, const std::string& extra = "",
                char strand = '+', const std::string& phase = ".") {
  return "chr1\tsrc\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t" + strand + "\t" + phase + "\tgene_id \"g\"; transcript_id \"t\";" + extra;
}

class LiftLineTest : public LiftFixture {
 protected:
  // Compares both outputs whole, so a stray line in either fails the row. The header must come
  // back as it went in. A row with nothing lifted expects its line in the unmapped file under
  // "#Deleted in new", the one reason these tables cover; the other rows expect that file to be
  // empty.
  void check(const LineCase& test, const std::string& header) {
    SCOPED_TRACE(test.name);
    const Lifted result = lift_text(test.edit, header + test.line + "\n");
    EXPECT_EQ(result.lifted, header + test.lifted);
    EXPECT_EQ(result.unmapped, test.lifted.empty() ? "#Deleted in new\n" + test.line + "\n" : "");
  }
};

// In GFF3 counting the replaced [40, 60) is 41 to 60, and what follows moves by -15. An exon from
// 31 to 70 is [30, 70): [30, 40) stays as 31 to 40, and [60, 70) becomes [45, 55), written 46 to
// 55. A gene over the same residues stays one line and covers the insert too, its end moving from
// 70 to 55.
TEST_F(LiftLineTest, Gff3OverlapCases) {
  // An exon can be split without losing a residue. With the doubled residues, 56 to 70 is [55,
  // 70): [55, 60) keeps its place in the first copy, while [60, 70) moves by 25 to [85, 95),
  // written 86 to 95.
  const std::string t = ";lift_change=trimmed", split = ";lift_change=split";
  // A new phase counts the old residues passed from the 5' end, which is the right end on the
  // minus strand. CDS + 51 to 70 with phase 0 loses 10 residues; its codons start at offsets 0, 3,
  // 6, 9, 12, so 2 residues precede the next one: phase 2. CDS - 31 to 50 with phase 1 also loses
  // 10, but its codons start at 1, 4, 7, 10: phase 0. In the split of 32 to 70, old residue 61 has
  // offset 29 and the next codon starts at 30: phase 1. The insert's length does not count.
  const LineCase cases[] = {
      {"ends at the cut", kReplace, gff3("exon", 11, 40, "ID=e"),
       gff3("exon", 11, 40, "ID=e") + "\n"},
      {"starts at the removed end", kReplace, gff3("exon", 61, 80, "ID=e"),
       gff3("exon", 46, 65, "ID=e") + "\n"},
      {"inside the removed residues", kReplace, gff3("exon", 41, 60, "ID=e"), ""},
      {"overlaps the left side", kReplace, gff3("exon", 31, 50, "ID=e"),
       gff3("exon", 31, 40, "ID=e" + t) + "\n"},
      {"overlaps the right side", kReplace, gff3("exon", 51, 70, "ID=e"),
       gff3("exon", 46, 55, "ID=e" + t) + "\n"},
      {"exon spanning is split", kReplace, gff3("exon", 31, 70, "ID=e"),
       gff3("exon", 31, 40, "ID=e" + split) + "\n" + gff3("exon", 46, 55, "ID=e" + split) + "\n"},
      {"gene spanning is stretched", kReplace, gff3("gene", 31, 70, "ID=g"),
       gff3("gene", 31, 55, "ID=g;lift_change=contains_edit") + "\n"},
      {"whole-record region gets the new length", kReplace, gff3("region", 1, 100, "ID=r"),
       gff3("region", 1, 85, "ID=r;lift_change=contains_edit") + "\n"},
      {"region of part of the record is a container", kReplace, gff3("region", 2, 100, "ID=r"),
       gff3("region", 2, 85, "ID=r;lift_change=contains_edit") + "\n"},
      {"CDS + loses its 5' end: new phase", kReplace, gff3("CDS", 51, 70, "ID=c", '+', "0"),
       gff3("CDS", 46, 55, "ID=c" + t, '+', "2") + "\n"},
      {"CDS + loses its 3' end: phase kept", kReplace, gff3("CDS", 31, 50, "ID=c", '+', "1"),
       gff3("CDS", 31, 40, "ID=c" + t, '+', "1") + "\n"},
      {"CDS - loses its 5' end: new phase", kReplace, gff3("CDS", 31, 50, "ID=c", '-', "1"),
       gff3("CDS", 31, 40, "ID=c" + t, '-', "0") + "\n"},
      {"CDS + split: second part in the old frame", kReplace, gff3("CDS", 32, 70, "ID=c", '+', "0"),
       gff3("CDS", 32, 40, "ID=c" + split, '+', "0") + "\n" +
           gff3("CDS", 46, 55, "ID=c" + split, '+', "1") + "\n"},
      {"CDS - split: first part in the old frame", kReplace, gff3("CDS", 31, 71, "ID=c", '-', "0"),
       gff3("CDS", 31, 40, "ID=c" + split, '-', "2") + "\n" +
           gff3("CDS", 46, 56, "ID=c" + split, '-', "0") + "\n"},
      {"no attributes", kReplace, gff3("exon", 31, 50, "."),
       gff3("exon", 31, 40, "lift_change=trimmed") + "\n"},
      {"lifted before", kReplace, gff3("exon", 31, 50, "ID=e;lift_change=split;Note=x"),
       gff3("exon", 31, 40, "ID=e;lift_change=split,trimmed;Note=x") + "\n"},
      {"insertion: ends at the cut", kInsert, gff3("exon", 31, 40, "ID=e"),
       gff3("exon", 31, 40, "ID=e") + "\n"},
      {"insertion: starts at the cut", kInsert, gff3("exon", 41, 50, "ID=e"),
       gff3("exon", 46, 55, "ID=e") + "\n"},
      {"insertion strictly inside an exon", kInsert, gff3("exon", 31, 50, "ID=e"),
       gff3("exon", 31, 40, "ID=e" + split) + "\n" + gff3("exon", 46, 55, "ID=e" + split) + "\n"},
      {"insertion strictly inside a gene", kInsert, gff3("gene", 31, 50, "ID=g"),
       gff3("gene", 31, 55, "ID=g;lift_change=contains_edit") + "\n"},
      {"doubled residues: first copy", kDoubled, gff3("exon", 11, 60, "ID=e"),
       gff3("exon", 11, 60, "ID=e") + "\n"},
      {"doubled residues: split at the start", kDoubled, gff3("exon", 56, 70, "ID=e"),
       gff3("exon", 56, 60, "ID=e" + split) + "\n" + gff3("exon", 86, 95, "ID=e" + split) + "\n"},
      {"doubled residues: after", kDoubled, gff3("exon", 71, 80, "ID=e"),
       gff3("exon", 96, 105, "ID=e") + "\n"},
  };
  for (const LineCase& test : cases) check(test, "##gff-version 3\n");
}

// The start codon 39 to 41 is cut at 40: two residues stay at 39 and 40, the third moves to 46,
// and as one residue is left of the codon its phase is 1. The minus-strand CDS loses 10 residues
// at its 5' end; with phase 2 its codons start at offsets 2, 5, 8, 11, which gives phase 1.
TEST_F(LiftLineTest, GtfOverlapCases) {
  // The last row's attributes lack the final ';', so the lift has to close them before it appends
  // the mark, or the mark would run on from the transcript_id.
  const std::string t = " lift_change \"trimmed\";", split = " lift_change \"split\";";
  const LineCase cases[] = {
      {"before", kReplace, gtf("exon", 11, 40), gtf("exon", 11, 40) + "\n"},
      {"after", kReplace, gtf("exon", 61, 80), gtf("exon", 46, 65) + "\n"},
      {"inside", kReplace, gtf("exon", 41, 60), ""},
      {"left", kReplace, gtf("exon", 31, 50), gtf("exon", 31, 40, t) + "\n"},
      {"right", kReplace, gtf("exon", 51, 70), gtf("exon", 46, 55, t) + "\n"},
      {"exon split", kReplace, gtf("exon", 31, 70),
       gtf("exon", 31, 40, split) + "\n" + gtf("exon", 46, 55, split) + "\n"},
      {"start codon split", kInsert, gtf("start_codon", 39, 41, "", '+', "0"),
       gtf("start_codon", 39, 40, split, '+', "0") + "\n" +
           gtf("start_codon", 46, 46, split, '+', "1") + "\n"},
      {"transcript stretched", kReplace, gtf("transcript", 31, 70),
       gtf("transcript", 31, 55, " lift_change \"contains_edit\";") + "\n"},
      {"CDS - loses its 5' end", kReplace, gtf("CDS", 31, 50, "", '-', "2"),
       gtf("CDS", 31, 40, t, '-', "1") + "\n"},
      {"attributes without the last ';'", kReplace,
       "chr1\tsrc\texon\t31\t50\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\"",
       "chr1\tsrc\texon\t31\t40\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\"; lift_change "
       "\"trimmed\";\n"},
  };
  for (const LineCase& test : cases) check(test, "");
}

// BED counts from 0 and leaves the end out, so the plan's numbers apply directly. A line without
// blocks is stretched over the edit, not split, and gets no mark. An empty interval at the
// insertion point 40 stays in front of the insert. A thick part that is removed whole, 45 to 55,
// collapses to the line's start, 10 to 10.
TEST_F(LiftLineTest, BedOverlapCases) {
  // Block starts count from the line's own start. Sizes 10, 20, 10 at 0, 25, 70 on a line from 10
  // are [10, 20), [35, 55) and [80, 90). The replacement leaves [10, 20), [35, 40) and [65, 75),
  // so sizes 10, 5, 10 at 0, 25, 55. The insertion at 40 cuts the middle block into [35, 40) and
  // [45, 60), and the count rises to 4. When the first block goes, the line starts at the next
  // one, 70 - 15 = 55, and block starts are counted anew from there.
  const LineCase cases[] = {
      {"before", kReplace, "chr1\t10\t40\tx", "chr1\t10\t40\tx\n"},
      {"after", kReplace, "chr1\t60\t80\tx\t0\t-", "chr1\t45\t65\tx\t0\t-\n"},
      {"inside", kReplace, "chr1\t40\t60\tx", ""},
      {"left", kReplace, "chr1\t30\t50", "chr1\t30\t40\n"},
      {"right", kReplace, "chr1\t50\t70", "chr1\t45\t55\n"},
      {"spanning is stretched", kReplace, "chr1\t30\t70\tx", "chr1\t30\t55\tx\n"},
      {"empty at the cut", kInsert, "chr1\t40\t40\tx", "chr1\t40\t40\tx\n"},
      {"thick part lifted", kReplace, "chr1\t10\t90\tx\t0\t+\t50\t70\t0",
       "chr1\t10\t75\tx\t0\t+\t45\t55\t0\n"},
      {"thick part removed", kReplace, "chr1\t10\t90\tx\t0\t+\t45\t55\t0",
       "chr1\t10\t75\tx\t0\t+\t10\t10\t0\n"},
      {"narrowPeak columns stay", kReplace, "chr1\t60\t80\tp\t0\t.\t5.2\t3.1\t-1\t7",
       "chr1\t45\t65\tp\t0\t.\t5.2\t3.1\t-1\t7\n"},
      {"BED12: block trimmed, later block shifted", kReplace,
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t3\t10,20,10,\t0,25,70,\textra",
       "chr1\t10\t75\ttx\t0\t+\t20\t65\t0\t3\t10,5,10,\t0,25,55,\textra\n"},
      {"BED12: spanning block split in two", kInsert,
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t3\t10,20,10\t0,25,70",
       "chr1\t10\t95\ttx\t0\t+\t20\t85\t0\t4\t10,5,15,10\t0,25,35,75\n"},
      {"BED12: first block removed", kReplace, "chr1\t45\t90\ttx\t0\t+\t45\t90\t0\t2\t5,20,\t0,25,",
       "chr1\t55\t75\ttx\t0\t+\t55\t75\t0\t1\t20,\t0,\n"},
      {"BED12: every block removed", kReplace, "chr1\t42\t58\ttx\t0\t+\t42\t58\t0\t2\t4,4,\t0,12,",
       ""},
      {"BED12: edit in an intron", kReplace, "chr1\t10\t90\ttx\t0\t+\t10\t90\t0\t2\t10,20,\t0,60,",
       "chr1\t10\t75\ttx\t0\t+\t10\t75\t0\t2\t10,20,\t0,45,\n"},
  };
  for (const LineCase& test : cases) check(test, "");
}

class LiftFileTest : public LiftFixture {};

TEST_F(LiftFileTest, KeepsLineOrderAndUntouchedBytes) {
  const std::string annotation =
      "##gff-version 3\r\n"
      "##sequence-region chr1 1 100\r\n"
      "##sequence-region chr2 1 70\r\n"
      "##sequence-region chrX   1  50\r\n"
      "# a comment \t kept as it is\r\n"
      "chr1\tsrc\tgene\t11\t30\t.\t+\t.\tID=a;Note=keep  these  bytes\r\n"
      "chr2\tsrc\tgene\t11\t30\t.\t+\t.\tID=b\r\n"
      "\r\n"
      "chr1\tsrc\tgene\t45\t55\t.\t+\t.\tID=c\r\n"
      "chrX\tsrc\tgene\t1\t10\t.\t+\t.\tID=d\r\n"
      "###\r\n"
      "chr1\tsrc\tgene\t71\t80\t.\t-\t.\tID=e\r\n"
      "##FASTA\r\n"
      ">chr1\r\nACGT\r\n";
  // chr2 is a further record whose output holds the splice, so its region gets the new length 100
  // - 20 + 5 = 85 and its gene has no place left. chrX is in no plan: its region line keeps even
  // its spacing, while its gene is unmapped.
  const EditPlan plan = repeated_splice_plan("chr1", 100, 40, 60, 5, {"chr2"});
  const Lifted result = lift_text(plan, annotation);
  EXPECT_EQ(result.lifted,
            "##gff-version 3\r\n"
            "##sequence-region chr1 1 85\r\n"
            "##sequence-region chr2 1 85\r\n"
            "##sequence-region chrX   1  50\r\n"
            "# a comment \t kept as it is\r\n"
            "chr1\tsrc\tgene\t11\t30\t.\t+\t.\tID=a;Note=keep  these  bytes\r\n"
            "\r\n"
            "###\r\n"
            "chr1\tsrc\tgene\t56\t65\t.\t-\t.\tID=e\r\n");
  EXPECT_EQ(result.unmapped,
            "#Record replaced in new by the spliced sequence\n"
            "chr2\tsrc\tgene\t11\t30\t.\t+\t.\tID=b\n"
            "#Deleted in new\n"
            "chr1\tsrc\tgene\t45\t55\t.\t+\t.\tID=c\n"
            "#Record not in the FASTA input\n"
            "chrX\tsrc\tgene\t1\t10\t.\t+\t.\tID=d\n"
            "#Sequences from line 13 of '" +
                path("annotation.in") + "' on are not carried over: they are the old ones\n");
  // Counts feature lines alone: a ends before the cut, e moves from 71 to 56, and b, c and d are
  // unmapped.
  EXPECT_EQ(result.summary.unchanged, 1u);
  EXPECT_EQ(result.summary.shifted, 1u);
  EXPECT_EQ(result.summary.unmapped, 3u);
}

TEST_F(LiftFileTest, LastLineWithoutLineFeed) {
  // The output ends as the input does, without a line feed, even where the last line is rewritten:
  // 70 to 80 becomes 55 to 65.
  EXPECT_EQ(lift_text(kReplace, "chr1\t10\t20\nchr1\t70\t80").lifted, "chr1\t10\t20\nchr1\t55\t65");
  // Added features after it start on a line of their own.
  EXPECT_EQ(lift_text(kReplace, "chr1\t10\t20\nchr1\t20\t30", "ins\t0\t5").lifted,
            "chr1\t10\t20\nchr1\t20\t30\nchr1\t40\t45\n");
  // The first part of a split feature ends its line all the same.
  EXPECT_EQ(lift_text(kReplace, gff3("exon", 31, 70, "ID=e")).lifted,
            gff3("exon", 31, 40, "ID=e;lift_change=split") + "\n" +
                gff3("exon", 46, 55, "ID=e;lift_change=split"));
}

TEST_F(LiftFileTest, RecordWithAnEmptyName) {
  // A header ">" alone names its record "": lines with an empty first column are its features.
  const Lifted result = lift_text(repeated_splice_plan("", 100, 40, 60, 5), "\t10\t20\n\t70\t80\n");
  EXPECT_EQ(result.lifted, "\t10\t20\n\t55\t65\n");
  EXPECT_EQ(result.unmapped, "");
}

TEST_F(LiftFileTest, AddedFeaturesGoBeforeTheFirstFeatureAtOrAfterTheCut) {
  const std::string added =
      "##gff-version 3\n##sequence-region GFP 1 5\n"
      "GFP\tins\tgene\t1\t5\t.\t+\t.\tID=gfp\n"
      "GFP\tins\tCDS\t2\t4\t.\t+\t0\tParent=gfp\n";
  // The insert starts at 40 in the new record, so position p on it becomes 40 + p: the CDS from 2
  // to 4 goes to 42 to 44. The added file's version and region lines are not carried over.
  const std::string placed =
      "chr1\tins\tgene\t41\t45\t.\t+\t.\tID=gfp;lift_change=inserted\n"
      "chr1\tins\tCDS\t42\t44\t.\t+\t0\tParent=gfp;lift_change=inserted\n";
  const std::string header = "##gff-version 3\n";
  const std::string before = "chr1\tsrc\tgene\t1\t40\t.\t+\t.\tID=a\n";
  const std::string inside = "chr1\tsrc\tgene\t41\t42\t.\t+\t.\tID=b\n";
  const std::string after = "chr1\tsrc\tgene\t61\t70\t.\t+\t.\tID=c\n";
  const std::string other = "chr2\tsrc\tgene\t1\t10\t.\t+\t.\tID=d\n";

  // Gene b starts right at the cut, 40 when counted from 0, so the added features go in where it
  // stood, although b itself lies in the removed residues and is not written.
  EXPECT_EQ(lift_text(kReplace, header + before + inside + after, added).lifted,
            header + before + placed + "chr1\tsrc\tgene\t46\t55\t.\t+\t.\tID=c\n");
  // Nothing at or after the cut: after the first record's last line.
  EXPECT_EQ(lift_text(kReplace, header + before + other + "# end\n", added).lifted,
            header + before + placed + "# end\n");
  // No annotation: the added features alone.
  const Lifted alone = lift_text(kReplace, "", added);
  EXPECT_EQ(alone.lifted, header + placed);
  EXPECT_EQ(alone.summary.added, 2u);
}

// A record removed whole loses its lines and its region; one added holds the added features from
// its first residue, and lines that name it stand on no record of the input.
TEST_F(LiftFileTest, RecordsAddedAndRemovedWhole) {
  // Records are counted from 0, so index 1 is chr2. The added record replaces nothing at 0 with 5
  // residues, which leaves its features at their positions on the insert.
  EditPlan plan = testing_support::plan_of({{"chr1", 100}, {"chr2", 50}, {"chr3", 10}}, {});
  plan.remove_record(1);
  plan.add_record("GFP", testing_support::edit_of(0, 0, 5));
  const std::string annotation =
      "##gff-version 3\n##sequence-region chr1 1 100\n##sequence-region chr2 1 50\n"
      "chr1\tsrc\tgene\t1\t40\t.\t+\t.\tID=a\n"
      "chr2\tsrc\tgene\t1\t50\t.\t+\t.\tID=b\n"
      "GFP\tsrc\tgene\t1\t5\t.\t+\t.\tID=c\n"
      "chr3\tsrc\tgene\t2\t3\t.\t+\t.\tID=d\n";
  const std::string added = "GFP\tins\tgene\t1\t5\t.\t-\t.\tID=gfp\n";
  const Lifted result = lift_text(plan, annotation, added);
  EXPECT_EQ(result.lifted,
            "##gff-version 3\n##sequence-region chr1 1 100\n"
            "chr1\tsrc\tgene\t1\t40\t.\t+\t.\tID=a\n"
            "chr3\tsrc\tgene\t2\t3\t.\t+\t.\tID=d\n"
            "GFP\tins\tgene\t1\t5\t.\t-\t.\tID=gfp;lift_change=inserted\n");
  EXPECT_EQ(result.unmapped,
            "#Deleted in new\nchr2\tsrc\tgene\t1\t50\t.\t+\t.\tID=b\n"
            "#Record not in the FASTA input\nGFP\tsrc\tgene\t1\t5\t.\t+\t.\tID=c\n");
}

// The insert follows the first copy, which ends at 60, so 1 to 4 on it becomes 61 to 64. Counting
// from the edit's lower bound, 40, would give 41 to 44.
TEST_F(LiftFileTest, AddedFeaturesFollowTheInsertWhenResiduesStandTwice) {
  // New record: old [0, 60), the insert at 60, then old [40, 100).
  EXPECT_EQ(lift_text(kDoubled, "chr1\t0\t10\n", "ins\t1\t4\tx\n").lifted,
            "chr1\t0\t10\nchr1\t61\t64\tx\n");
}

// Every kind of input the FASTA files may come as gives the same lift. With added features the
// annotation is read three times (its format, the added features' place, the lift), which a pipe
// allows only through its copy.
TEST_F(LiftFileTest, ReadsEveryKindOfInputAlike) {
  for (const char* tool : {"gzip", "bgzip", "tabix"}) {
    if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  // Sorted, as tabix wants it, and several MiB: many buffers, several compressed reads.
  std::string annotation = "#!genome-build test\n";
  // The 40000 exons from 31 to 40 end at the cut and stay; the 40000 from 71 to 80 move to 56 to
  // 65. The exon_id tells the lines of one group apart, so that lost, repeated or swapped lines
  // show in the comparison.
  for (int first = 31; first <= 71; first += 40) {
    for (int i = 0; i < 40000; ++i) {
      annotation +=
          gtf("exon", first, first + 9, " exon_id \"e" + std::to_string(i) + "\";") + "\n";
    }
  }
  const std::string plain = scratch_.write("big.gtf", annotation);
  // The insert's own IDs: the annotation's would name two loci.
  std::string added_cds = gtf("CDS", 1, 3) + "\n";
  added_cds.replace(added_cds.find("\"g\""), 3, "\"ins\"");
  added_cds.replace(added_cds.find("\"t\""), 3, "\"ins.1\"");
  const std::string added = scratch_.write("added.gtf", added_cds);
  // Two gzip members in one file, the first holding the comment and 29999 exons: a reader that
  // stopped after it would lose the other 50001.
  const std::string split =
      "head -n 30000 '" + plain + "' | gzip -c; tail -n +30001 '" + plain + "' | gzip -c";
  const struct {
    const char* name;
    std::string command;  // makes big.in from big.gtf; empty: big.gtf itself
    bool through_pipe;
  } cases[] = {
      {"plain", "", false},
      {"gzip", "gzip -c '" + plain + "'", false},
      {"gzip of two members", split, false},
      {"BGZF with a .tbi and a .csi beside", "bgzip -c '" + plain + "'", false},
      {"plain through a pipe", "", true},
      {"gzip through a pipe", "gzip -c '" + plain + "'", true},
  };
  std::string expected;
  // The plain file has to stay the first row, because its output becomes the text that the later
  // rows are compared with.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = plain;
    if (!c.command.empty()) {
      file = path("big.in");
      ASSERT_EQ(std::system(("(" + c.command + ") > '" + file + "'").c_str()), 0);
    }
    // A real index and a file that only bears an index's name lie beside the data, and neither may
    // change the lift.
    if (std::string(c.name).starts_with("BGZF")) {
      ASSERT_EQ(std::system(("tabix -f -p gff '" + file + "'").c_str()), 0);
      ASSERT_TRUE(ScratchDir::exists(file + ".tbi"));
      scratch_.write("big.in.csi", "not an index");
    }
    // The descriptor's path lets the lift open a pipe by name. The pipe must stay open until
    // open_source has returned, and may be closed before the lift, which then reads the copy.
    FILE* pipe = c.through_pipe ? popen(("cat '" + file + "'").c_str(), "r") : nullptr;
    if (pipe != nullptr) file = "/dev/fd/" + std::to_string(fileno(pipe));
    AnnotationLift lift{kReplace, open_source(file), open_source(added)};
    if (pipe != nullptr) {
      EXPECT_EQ(pclose(pipe), 0);  // read to its end already
    }
    const Lifted result = lift_files(lift);
    EXPECT_EQ(result.summary.format, AnnotationFormat::kGtf);
    EXPECT_EQ(result.summary.unchanged + result.summary.shifted + result.summary.changed, 80000u);
    EXPECT_EQ(result.summary.added, 1u);
    if (expected.empty()) expected = result.lifted;
    // Comparing inside EXPECT_TRUE keeps two texts of several MiB out of a failure's message.
    EXPECT_TRUE(result.lifted == expected) << "lifted output differs from the plain file's";
  }
}

// Damaged compressed annotations are reported as damaged FASTA inputs are: file and byte.
TEST_F(LiftFileTest, DamagedCompressionNamesTheFileAndByte) {
  if (std::system("command -v gzip >/dev/null && command -v bgzip >/dev/null") != 0) {
    GTEST_SKIP() << "gzip and bgzip are needed";
  }
  std::string annotation;
  for (int i = 0; i < 20000; ++i) {
    annotation += gtf("exon", 31, 70, " exon_id \"e" + std::to_string(i) + "\";") + "\n";
  }
  const std::string plain = scratch_.write("a.gtf", annotation);
  ASSERT_EQ(std::system(("gzip -c '" + plain + "' > '" + path("a.gz") + "'").c_str()), 0);
  ASSERT_EQ(std::system(("bgzip -c '" + plain + "' > '" + path("a.bgz") + "'").c_str()), 0);
  const std::string gzip = read_file(path("a.gz")), bgzf = read_file(path("a.bgz"));
  std::string bad_checksum = gzip;
  // A gzip member ends in a 4-byte checksum and a 4-byte length, so the sixth byte from the end
  // belongs to the checksum: the data still unpacks but no longer agrees with it.
  bad_checksum[gzip.size() - 6] ^= 0x01;
  const std::string end = std::to_string(gzip.size());
  // Cutting 5 bytes leaves all the compressed data and part of the 8-byte trailer, which must
  // still count as truncated. The BGZF end marker is an empty block of 28 bytes; without it the
  // rest is whole blocks that unpack without complaint, so its absence is the only sign of a cut.
  const struct {
    const char* name;
    std::string content;
    std::string message;  // after "'<path>' "
  } cases[] = {
      {"trailing data", gzip + "junk\n",
       "has trailing data after its last gzip member, at byte " + end},
      {"truncated", gzip.substr(0, gzip.size() - 5),
       "is truncated: the gzip data ends in the middle of the member at byte 0"},
      {"checksum wrong", bad_checksum,
       "is corrupt: the gzip data does not decompress in the member at byte 0"},
      {"second member cut", gzip + gzip.substr(0, 30),
       "is truncated: the gzip data ends in the middle of the member at byte " + end},
      {"BGZF without its end marker", bgzf.substr(0, bgzf.size() - 28),
       "is truncated: the BGZF end-of-file marker is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch_.write("damaged.gtf.gz", c.content);
    // The source is opened inside the call, so a row passes whether the error comes at opening or
    // during the lift.
    const std::string message = error_of([&] {
      AnnotationLift lift{kReplace, open_source(file)};
      lift_files(lift);
    });
    EXPECT_EQ(message, "'" + file + "' " + c.message);
  }
}

TEST_F(LiftFileTest, ErrorsNameTheFileAndLine) {
  const std::string annotation_path = path("annotation.in"), added_path = path("added.in");
  const std::string file = "'" + annotation_path + "'", added_file = "'" + added_path + "'";
  const std::string header = "##gff-version 3\n";
  struct ErrorCase {
    const char* name;
    std::string annotation;
    std::string added;
    std::string message;
  };
  // The plan has 100 residues and an insert of 5, so the ends 101 and 6 are each one too far. In
  // the row on record names, '1' stands twice in the input but once in the message, names come in
  // order of appearance, and the sixth becomes "and more".
  const ErrorCase cases[] = {
      {"eight columns", header + "chr1\tsrc\texon\t1\t10\t.\t+\t.\n", "",
       file + " line 2: expected 9 tab-separated columns, found 8"},
      {"end before start", header + gff3("exon", 20, 10, "ID=x") + "\n", "",
       file + " line 2: the end 10 is before the start 20"},
      {"start not a number",
       "chr1\tsrc\texon\t1\t10\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\";\n" +
           std::string("chr1\tsrc\texon\t1x\t10\t.\t+\t.\tgene_id \"g\";\n"),
       "", file + " line 2: the start '1x' is not a whole number"},
      {"bad strand", header + gff3("exon", 1, 10, "ID=x", '*'), "",
       file + " line 2: the strand '*' is not +, -, . or ?"},
      {"BED end before start", "chr1\t10\t5\n", "",
       file + " line 1: the end 5 is before the start 10"},
      {"BED block lists", "chr1\t0\t10\tx\t0\t+\t0\t10\t0\t2\t5,\t0,5,\n", "",
       file + " line 1: columns 10 to 12 are not a block count and that many comma-separated "
              "block sizes and starts"},
      {"BED block list with an empty value", "chr1\t0\t10\tx\t0\t+\t0\t10\t0\t2\t5,5,,\t0,5,\n", "",
       file + " line 1: columns 10 to 12 are not a block count and that many comma-separated "
              "block sizes and starts"},
      {"unrecognisable", "# notes\nchr1 1 10 exon\n", "",
       file + " line 2: cannot tell the format: expected a GFF3 or GTF line (9 tab-separated "
              "columns, start and end in columns 4 and 5) or a BED line (tab-separated chrom, "
              "start, end)"},
      {"no feature line", "# only a comment\n", "",
       file + " holds no feature line: cannot tell its format (GFF3, GTF or BED)"},
      {"no feature on the first record",
       "1\t0\t5\n2\t0\t5\n1\t5\t9\n3\t0\t5\n4\t0\t5\n5\t0\t5\n6\t0\t5\n", "",
       file + " names no feature on record 'chr1', the first record of the FASTA input; the "
              "records it names are '1', '2', '3', '4', '5' and more"},
      {"only directives", header, "",
       file + " names no feature on record 'chr1', the first record of the FASTA input; it "
              "holds no feature line"},
      {"past the record's end", "chr1\t90\t101\n", "",
       file + " line 1: the feature ends at 101, past the end of record 'chr1' (100 residues): "
              "the annotation does not describe this sequence"},
      {"added past the insert", "chr1\t0\t5\n", "ins\t0\t5\nins\t2\t6\n",
       added_file + " line 2: the feature ends at 6, past the end of the insert (5 residues)"},
      {"added in another format", "chr1\t0\t5\n", gtf("exon", 1, 2),
       added_file + " is GTF but the annotation " + file +
           " is BED: added features must be in the annotation's format"},
  };
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(lift_error(kReplace, test.annotation, test.added), test.message);
  }
}

// An exon line whose ninth column is empty is a GTF line without the IDs it needs (GFF3 writes
// '.' there), whatever the file's other lines leave open.
TEST_F(LiftFileTest, ExonWithAnEmptyNinthColumnFailsAsAGtfExonWithoutIds) {
  const std::string file = in_quotes(path("annotation.in"));
  const std::string without_ids =
      ": the exon carries no gene_id: index builders need both on every exon";
  EXPECT_EQ(lift_error(kReplace, "chr1\tsrc\texon\t61\t80\t.\t+\t.\t\n"),
            file + " line 1" + without_ids);
  EXPECT_EQ(lift_error(kReplace,
                       "chr1\tsrc\tgene\t1\t90\t.\t+\t.\t.\nchr1\tsrc\texon\t61\t80\t.\t+\t.\t\n"),
            file + " line 2" + without_ids);
}

}  // namespace
}  // namespace fasplice
