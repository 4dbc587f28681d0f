// --partial drop: transcripts that an edit cuts go whole to the unmapped file, their genes only
// when no transcript of theirs is left; features of no transcript go on their own. One table of
// whole annotations, each lifted with the rule it names.
#include "annotate/partial_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/feature_lines.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::edit_of;
using testing_support::LiftFixture;
using testing_support::plan_of;
using testing_support::repeated_splice_plan;

// 200 residues; [40, 60) replaced by 5: positions from 60 on move by -15.
const EditPlan kReplace = repeated_splice_plan("chr1", 200, 40, 60, 5);
// 5 residues put in at 40.
const EditPlan kInsert = repeated_splice_plan("chr1", 200, 40, 40, 5);
// Two edits on chr1 of a genome: [40, 60) replaced by 5, and 5 put in at 140 (-10 from there on);
// chr2 unedited.
const EditPlan kTwoEdits =
    plan_of({{"chr1", 200}, {"chr2", 100}}, {{"chr1", {edit_of(40, 60, 5), edit_of(140, 140, 5)}}});

// The unmapped file repeats a reason line before each feature line. This one also stands before
// lines that the edit never touched and that go only with their transcript, such as the exon 11-30
// of a cut t1.
const std::string kPartly = "#Partially deleted in new\n";
// For a line with none of its own residues left: under kReplace the exon 45-55 is [44, 55), which
// lies within the removed [40, 60), while the other lines of its transcript still get kPartly.
const std::string kWhole = "#Deleted in new\n";

// A GTF line with 1-based positions, end included, so 51 to 70 is [50, 70) in the terms of the
// plans. Without a transcript only gene_id is written, which is how the cases make gene lines.
// lift_change goes last, where the expected output has it.
std::string gtf(const std::string& type, int start, int end, const std::string& gene,
                const std::string& transcript = "", const std::string& change = "",
                const std::string& record = "chr1") {
  std::string line = record + "\tsrc\t" + type + "\t" + std::to_string(start) + "\t" +
                     std::to_string(end) + "\t.\t+\t.\tgene_id \"" + gene + "\";";
  if (!transcript.empty()) line += " transcript_id \"" + transcript + "\";";
  if (!change.empty()) line += " lift_change \"" + change + "\";";
  return line + "\n";
}

using testing_support::gff3;

// BED counts from 0 and leaves the end out: 30 to 50 here covers the residues that a GTF line
// calls 31 to 50.
std::string bed(const std::string& columns) { return "chr1\t" + columns + "\n"; }

// Each line of `lines` after `reason`.
std::string unmapped(const std::string& reason, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += reason + line;
  return text;
}

// One row: the annotation that goes in and the full text expected of both outputs. The plan is
// held by reference, which works because the rows name the constants above, and those outlive the
// table.
struct DropCase {
  const char* name;
  const EditPlan& plan;
  PartialFeatures partial;
  std::string annotation;
  std::string lifted;
  std::string unmapped;
};

class PartialDropTest : public LiftFixture {};

// Both outputs are compared as whole texts, so a case also fails on a line that is lost, out of
// order or written to both.
TEST_F(PartialDropTest, CutTranscriptsGoWholeAndGenesOnlyWithTheirLastTranscript) {
  const auto drop = PartialFeatures::kDrop;
  const auto split = PartialFeatures::kSplit;
  // Expected on genes, transcripts and regions that stretch over an edit; lines that lie before it
  // or only move carry no lift_change.
  const std::string ce = "contains_edit";
  // Gene g1: t1 has an exon that the edit trims, t2 jumps over the edit; g2 lies after it.
  const std::string t1_lines = gtf("transcript", 11, 150, "g1", "t1") +
                               gtf("exon", 11, 30, "g1", "t1") + gtf("exon", 51, 70, "g1", "t1") +
                               gtf("exon", 131, 150, "g1", "t1");
  // Under kReplace the exon 51-70, [50, 70), loses [50, 60), which cuts t1. The exons of t2 lie
  // clear of [40, 60), so t2 is not cut although its transcript line spans the edit. With kSplit
  // the same exon keeps [60, 70), which moves by -15 and is written as 46-55, trimmed.
  const std::string two_transcripts =
      gtf("gene", 11, 150, "g1") + t1_lines + gtf("transcript", 11, 150, "g1", "t2") +
      gtf("exon", 11, 30, "g1", "t2") + gtf("exon", 131, 150, "g1", "t2") +
      gtf("gene", 161, 190, "g2");
  // The gene line stays because t2 is not cut. Ends past the edit move by -15: 150 becomes 135,
  // and the exon 131-150 becomes 116-135 without a lift_change, since it only moves.
  const std::string g1_kept_with_t2 =
      gtf("gene", 11, 135, "g1", "", ce) + gtf("transcript", 11, 135, "g1", "t2", ce) +
      gtf("exon", 11, 30, "g1", "t2") + gtf("exon", 116, 135, "g1", "t2");
  // The exons end at 30 and start again at 131, so only the gene and the transcript span the edit.
  // Spanning alone does not cut, so both rules must give the same lifted lines and leave nothing
  // unmapped.
  const std::string intron_only =
      gtf("gene", 11, 150, "g1") + gtf("transcript", 11, 150, "g1", "t1") +
      gtf("exon", 11, 30, "g1", "t1") + gtf("exon", 131, 150, "g1", "t1");
  const std::string intron_lifted =
      gtf("gene", 11, 135, "g1", "", ce) + gtf("transcript", 11, 135, "g1", "t1", ce) +
      gtf("exon", 11, 30, "g1", "t1") + gtf("exon", 116, 135, "g1", "t1");

  // GFF3: the exon at 51-70 belongs to t1 and t2, so both go, and g1 with them.
  const std::string header = "##gff-version 3\n";
  // Kept as separate lines because unmapped() puts a reason before each one; the input needs the
  // same lines joined. The edit touches neither the parts that name only t1 nor the exon that
  // names only t2: they go because the shared exon loses [50, 60) and cuts both of its parents.
  const std::vector<std::string> shared_exon_gene = {
      gff3("gene", 11, 150, "ID=g1"),          gff3("mRNA", 11, 150, "ID=t1;Parent=g1"),
      gff3("exon", 11, 30, "ID=e1;Parent=t1"), gff3("CDS", 21, 30, "ID=c1;Parent=t1", "0"),
      gff3("exon", 51, 70, "Parent=t1,t2"),    gff3("mRNA", 11, 150, "ID=t2;Parent=g1"),
      gff3("exon", 131, 150, "Parent=t2")};
  std::string shared_exon;
  for (const std::string& line : shared_exon_gene) shared_exon += line;
  // The gene's line after its transcripts: found all the same.
  const std::string gene_last =
      gff3("mRNA", 11, 150, "ID=t1;Parent=g1") + gff3("exon", 11, 30, "Parent=t1") +
      gff3("exon", 51, 70, "Parent=t1") + gff3("mRNA", 11, 150, "ID=t2;Parent=g1") +
      gff3("exon", 11, 30, "Parent=t2") + gff3("exon", 131, 150, "Parent=t2") +
      gff3("gene", 11, 150, "ID=g1");
  // Under kReplace the region covers the whole record and so never counts as cut. 35-45 keeps [34,
  // 40) and goes partly; 41-50, [40, 50), goes whole, even without an ID. The exon x has no Parent
  // and is judged alone. g3 has no Parent either, but t3 names it, so it is a container and
  // stretches, its end moving from 80 to 65. r2 only moves.
  const std::string lone = gff3("region", 1, 200, "ID=chr1") +
                           gff3("repeat_region", 35, 45, "ID=r1") +
                           gff3("repeat_region", 41, 50, ".") + gff3("exon", 31, 50, "ID=x") +
                           gff3("gene", 21, 80, "ID=g3") + gff3("mRNA", 21, 80, "ID=t3;Parent=g3") +
                           gff3("repeat_region", 81, 90, "ID=r2");

  // BED: blocks [10, 30) and [130, 150) around the edit; [10, 30) and [50, 70) across it.
  const std::string around = bed("10\t150\ttx\t0\t+\t10\t150\t0\t2\t20,20,\t0,120,");
  // The second block loses [50, 60), so the whole line goes. In the line before, the block at 130
  // only moves to 115, so its offset from the start at 10 changes from 120 to 105.
  const std::string across = bed("10\t150\ttx2\t0\t+\t10\t150\t0\t2\t20,20,\t0,40,");

  // In the rows that spell out their lines, kInsert cuts the exon 31-50, [30, 50), because 40 is
  // strictly inside, though no residue is lost; 31-40 ends at 40 and 41-50 starts there, so
  // neither is cut. Under kTwoEdits the insertion at 140 falls inside 131-150, [130, 150), and
  // cuts t1. g1 stays with t2: its end moves by -10, 190 to 180, and that of t2 by -15, 100 to 85.
  const DropCase cases[] = {
      {"GTF: one transcript of two cut; the gene keeps the other", kReplace, drop, two_transcripts,
       g1_kept_with_t2 + gtf("gene", 146, 175, "g2"),
       unmapped(kPartly, {gtf("transcript", 11, 150, "g1", "t1"), gtf("exon", 11, 30, "g1", "t1"),
                          gtf("exon", 51, 70, "g1", "t1"), gtf("exon", 131, 150, "g1", "t1")})},
      {"GTF split: the same lines lifted one by one, as always", kReplace, split, two_transcripts,
       gtf("gene", 11, 135, "g1", "", ce) + gtf("transcript", 11, 135, "g1", "t1", ce) +
           gtf("exon", 11, 30, "g1", "t1") + gtf("exon", 46, 55, "g1", "t1", "trimmed") +
           gtf("exon", 116, 135, "g1", "t1") + gtf("transcript", 11, 135, "g1", "t2", ce) +
           gtf("exon", 11, 30, "g1", "t2") + gtf("exon", 116, 135, "g1", "t2") +
           gtf("gene", 146, 175, "g2"),
       ""},
      {"GTF: an exon wholly removed; the gene of the only transcript goes too", kReplace, drop,
       gtf("gene", 11, 150, "g1") + gtf("transcript", 11, 150, "g1", "t1") +
           gtf("exon", 11, 30, "g1", "t1") + gtf("exon", 45, 55, "g1", "t1") +
           gtf("exon", 131, 150, "g1", "t1") + gtf("gene", 161, 190, "g2"),
       gtf("gene", 146, 175, "g2"),
       unmapped(kPartly, {gtf("gene", 11, 150, "g1"), gtf("transcript", 11, 150, "g1", "t1"),
                          gtf("exon", 11, 30, "g1", "t1")}) +
           kWhole + gtf("exon", 45, 55, "g1", "t1") + kPartly + gtf("exon", 131, 150, "g1", "t1")},
      {"GTF: an edit in an intron stretches the transcript (drop)", kReplace, drop, intron_only,
       intron_lifted, ""},
      {"GTF: an edit in an intron stretches the transcript (split)", kReplace, split, intron_only,
       intron_lifted, ""},
      {"GTF: an insertion strictly inside an exon cuts it", kInsert, drop,
       gtf("gene", 11, 150, "g1") + gtf("transcript", 11, 150, "g1", "t1") +
           gtf("exon", 31, 50, "g1", "t1") + gtf("gene", 161, 190, "g2"),
       gtf("gene", 166, 195, "g2"),
       unmapped(kPartly, {gtf("gene", 11, 150, "g1"), gtf("transcript", 11, 150, "g1", "t1"),
                          gtf("exon", 31, 50, "g1", "t1")})},
      {"GTF: exons that end or start at the insertion point are not cut", kInsert, drop,
       gtf("transcript", 31, 50, "g1", "t1") + gtf("exon", 31, 40, "g1", "t1") +
           gtf("exon", 41, 50, "g1", "t1"),
       gtf("transcript", 31, 55, "g1", "t1", ce) + gtf("exon", 31, 40, "g1", "t1") +
           gtf("exon", 46, 55, "g1", "t1"),
       ""},
      {"GTF, two edits: every part of the cut transcript, wherever it lies", kTwoEdits, drop,
       gtf("gene", 11, 190, "g1") + gtf("transcript", 11, 190, "g1", "t1") +
           gtf("exon", 11, 30, "g1", "t1") + gtf("exon", 131, 150, "g1", "t1") +
           gtf("exon", 171, 190, "g1", "t1") + gtf("transcript", 11, 100, "g1", "t2") +
           gtf("exon", 11, 30, "g1", "t2") + gtf("exon", 71, 100, "g1", "t2") +
           gtf("gene", 1, 50, "g9", "", "", "chr2"),
       gtf("gene", 11, 180, "g1", "", ce) + gtf("transcript", 11, 85, "g1", "t2", ce) +
           gtf("exon", 11, 30, "g1", "t2") + gtf("exon", 56, 85, "g1", "t2") +
           gtf("gene", 1, 50, "g9", "", "", "chr2"),
       unmapped(kPartly, {gtf("transcript", 11, 190, "g1", "t1"), gtf("exon", 11, 30, "g1", "t1"),
                          gtf("exon", 131, 150, "g1", "t1"), gtf("exon", 171, 190, "g1", "t1")})},
      {"GFF3: parts by Parent, an exon of two transcripts", kReplace, drop,
       header + shared_exon + gff3("gene", 161, 190, "ID=g2"),
       header + gff3("gene", 146, 175, "ID=g2"), unmapped(kPartly, shared_exon_gene)},
      {"GFF3: the gene after its transcripts keeps the one not cut", kReplace, drop,
       header + gene_last,
       header + gff3("mRNA", 11, 135, "ID=t2;Parent=g1;lift_change=contains_edit") +
           gff3("exon", 11, 30, "Parent=t2") + gff3("exon", 116, 135, "Parent=t2") +
           gff3("gene", 11, 135, "ID=g1;lift_change=contains_edit"),
       unmapped(kPartly, {gff3("mRNA", 11, 150, "ID=t1;Parent=g1"),
                          gff3("exon", 11, 30, "Parent=t1"), gff3("exon", 51, 70, "Parent=t1")})},
      {"GFF3: features of no transcript go on their own", kReplace, drop, header + lone,
       header + gff3("region", 1, 185, "ID=chr1;lift_change=contains_edit") +
           gff3("gene", 21, 65, "ID=g3;lift_change=contains_edit") +
           gff3("mRNA", 21, 65, "ID=t3;Parent=g3;lift_change=contains_edit") +
           gff3("repeat_region", 66, 75, "ID=r2"),
       kPartly + gff3("repeat_region", 35, 45, "ID=r1") + kWhole +
           gff3("repeat_region", 41, 50, ".") + kPartly + gff3("exon", 31, 50, "ID=x")},
      {"BED: cut lines go, blocks around the edit stretch", kReplace, drop,
       bed("0\t10\tbefore") + bed("30\t50\tcut") + bed("42\t58\tgone") + around + across,
       bed("0\t10\tbefore") + bed("10\t135\ttx\t0\t+\t10\t135\t0\t2\t20,20,\t0,105,"),
       kPartly + bed("30\t50\tcut") + kWhole + bed("42\t58\tgone") + kPartly + across},
  };
  for (const DropCase& test : cases) {
    // The rows share the assertions below, so a failure needs the name of its row.
    SCOPED_TRACE(test.name);
    AnnotationLift lift = request(test.plan, test.annotation);
    lift.partial = test.partial;
    const Lifted result = lift_files(lift);
    EXPECT_EQ(result.lifted, test.lifted);
    EXPECT_EQ(result.unmapped, test.unmapped);
  }
}

// The rule reads the annotation before the writing pass does, so it can meet a bad line earlier.
// The error must still be word for word the one that the lift gives without the rule.
TEST_F(PartialDropTest, BadLinesFailAsWithoutTheRule) {
  // In order: a line without tabs, an end before its start, an end at 201 on a record of 200
  // residues, and a BED line that claims two blocks but lists one size. The last three follow a
  // line that the edit cuts, so the rule already has something to drop when the bad line comes.
  const std::string bad[] = {
      gtf("exon", 11, 30, "g1", "t1") + "chr1\n",
      gtf("exon", 51, 70, "g1", "t1") + gtf("exon", 30, 11, "g1", "t1"),
      gtf("exon", 51, 70, "g1", "t1") + gtf("exon", 190, 201, "g1", "t1"),
      bed("30\t50\tcut") + bed("10\t150\tx\t0\t+\t10\t150\t0\t2\t20,\t0,120,"),
  };
  for (const std::string& annotation : bad) {
    SCOPED_TRACE(annotation);
    const std::string without_rule = lift_error(kReplace, annotation);
    AnnotationLift lift = request(kReplace, annotation);
    lift.partial = PartialFeatures::kDrop;
    EXPECT_EQ(lift_error(lift), without_rule);
    // Two lifts that both went through would also compare equal, so this makes sure that the line
    // is refused at all.
    EXPECT_NE(without_rule, "no error");
  }
}

}  // namespace
}  // namespace fasplice
