// Edits that change residues but keep features whole: a substitution keeps every position, a
// deletion inside a part shrinks it, with --partial stretch an insertion or replacement inside a
// part stretches or shrinks it, and a CDS whose length changes by other than a multiple of 3 is
// marked as a frameshift.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate/lift_annotation.h"
#include "tests/support/feature_lines.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::edit_of;
using testing_support::LiftFixture;
using testing_support::plan_of;
using testing_support::repeated_splice_plan;

// 100 residues; [40, 43) replaced by 3.
const EditPlan kSubstitute = repeated_splice_plan("chr1", 100, 40, 43, 3);
// [40, 41) deleted; [40, 43) deleted.
const EditPlan kDeleteOne = repeated_splice_plan("chr1", 100, 40, 41, 0);
const EditPlan kDeleteThree = repeated_splice_plan("chr1", 100, 40, 43, 0);
// [20, 21) substituted, then [40, 41) deleted.
const EditPlan kSnpThenDeletion =
    plan_of({{"chr1", 100}}, {{"chr1", {edit_of(20, 21, 1), edit_of(40, 41, 0)}}});

// Positions count from 1 with the end included, while the plans count from 0 with the end left
// out: the edit [40, 43) covers positions 41 to 43 here. A change goes last on the line, where the
// lift is expected to add it.
std::string gtf(const std::string& type, int start, int end, const std::string& change = "",
                char strand = '+', const std::string& phase = ".",
                const std::string& transcript = "t") {
  std::string line = "chr1\tsrc\t" + type + "\t" + std::to_string(start) + "\t" +
                     std::to_string(end) + "\t.\t" + strand + "\t" + phase +
                     "\tgene_id \"g\"; transcript_id \"" + transcript + "\";";
  if (!change.empty()) line += " lift_change \"" + change + "\";";
  return line + "\n";
}

using testing_support::gff3;

// The plan is held by reference, so it must outlive the case; the cases below all point at the
// constants of this namespace.
struct Case {
  const char* name;
  const EditPlan& plan;
  std::string line;
  std::string lifted;
};

// 1 residue put in at 40; 3 put in at 40; [40, 42) replaced by 5; [40, 45) replaced by 1.
const EditPlan kInsertOne = repeated_splice_plan("chr1", 100, 40, 40, 1);
const EditPlan kInsertThree = repeated_splice_plan("chr1", 100, 40, 40, 3);
// Two residues out and five in is a net gain of 3, so a CDS around the whole edit keeps its frame.
const EditPlan kReplaceLonger = repeated_splice_plan("chr1", 100, 40, 42, 5);
// Five residues out and one in is a net loss of 4.
const EditPlan kReplaceShorter = repeated_splice_plan("chr1", 100, 40, 45, 1);
// 1 residue put in at 35, and 1 at 45.
const EditPlan kTwoInsertions =
    plan_of({{"chr1", 100}}, {{"chr1", {edit_of(35, 35, 1), edit_of(45, 45, 1)}}});

class SequenceChangeLiftTest : public LiftFixture {
 protected:
  // Lifts one line and compares the whole output, so positions, phase and marks are checked
  // together. The header stands before both the input and the expected line, since it must pass
  // through unchanged. Nothing may land in the unmapped output, so a case whose feature is dropped
  // does not fit here.
  void check(const Case& test, const std::string& header = "",
             PartialFeatures partial = PartialFeatures::kSplit) {
    SCOPED_TRACE(test.name);
    AnnotationLift lift = request(test.plan, header + test.line);
    lift.partial = partial;
    // On for each case, so that a CDS expected without the frameshift mark shows that the mark was
    // withheld, not merely switched off.
    lift.mark_frameshifts = true;
    const Lifted result = lift_files(lift);
    EXPECT_EQ(result.lifted, header + test.lifted);
    EXPECT_EQ(result.unmapped, "");
  }

  // Returns the whole result instead of checking it, for tests that look at the summary's count
  // and notes as well as the lines.
  Lifted marking_frameshifts(const EditPlan& plan, const std::string& annotation) {
    AnnotationLift lift = request(plan, annotation);
    lift.mark_frameshifts = true;
    return lift_files(lift);
  }
};

TEST_F(SequenceChangeLiftTest, GtfFeaturesKeepTheirPositionsOverSubstitutions) {
  const std::string ce = "contains_edit";
  // The substitution covers positions 41 to 43, so an exon that ends at 40 or starts at 44 only
  // touches it and gets no mark. A CDS of one substituted residue keeps its length and so its
  // frame. In the second plan position 21 is substituted and 41 deleted: 11 to 30 keeps both ends,
  // 11 to 60 loses one residue and ends at 59, and 61 to 70 moves to 60 to 69.
  const Case cases[] = {
      {"exon over it", kSubstitute, gtf("exon", 31, 50), gtf("exon", 31, 50, ce)},
      {"exon inside the substituted residues", kSubstitute, gtf("exon", 42, 43),
       gtf("exon", 42, 43, ce)},
      {"exon ends where it starts", kSubstitute, gtf("exon", 31, 40), gtf("exon", 31, 40)},
      {"exon starts where it ends", kSubstitute, gtf("exon", 44, 60), gtf("exon", 44, 60)},
      {"transcript over it", kSubstitute, gtf("transcript", 11, 90), gtf("transcript", 11, 90, ce)},
      {"CDS over it: no frameshift", kSubstitute, gtf("CDS", 41, 41, "", '-', "2"),
       gtf("CDS", 41, 41, ce, '-', "2")},
      {"exon over a SNP, moved by a later deletion", kSnpThenDeletion, gtf("exon", 11, 30),
       gtf("exon", 11, 30, ce)},
      {"exon over a SNP and a deletion", kSnpThenDeletion, gtf("exon", 11, 60),
       gtf("exon", 11, 59, ce)},
      {"exon after both", kSnpThenDeletion, gtf("exon", 61, 70), gtf("exon", 60, 69)},
  };
  for (const Case& test : cases) check(test);
}

TEST_F(SequenceChangeLiftTest, DeletionsInsidePartsShrinkThem) {
  // A deletion with residues of the part on both sides gives contains_edit; one that reaches an
  // end of the part gives trimmed. The CDS 31 to 50 has 20 residues: losing 1 leaves 19 and marks
  // a frameshift, losing 3 leaves 17 and does not. The CDS 41 to 50 loses its first three
  // residues, a whole codon, so what is left starts at 41 again with phase 0 still right.
  const Case cases[] = {
      {"exon", kDeleteOne, gtf("exon", 31, 50), gtf("exon", 31, 49, "contains_edit")},
      {"CDS loses one residue", kDeleteOne, gtf("CDS", 31, 50, "", '+', "1"),
       gtf("CDS", 31, 49, "contains_edit,frameshift", '+', "1")},
      {"CDS - loses three residues: phase kept", kDeleteThree, gtf("CDS", 31, 50, "", '-', "2"),
       gtf("CDS", 31, 47, "contains_edit", '-', "2")},
      {"CDS trimmed by three", kDeleteThree, gtf("CDS", 41, 50, "", '+', "0"),
       gtf("CDS", 41, 47, "trimmed", '+', "0")},
      {"exon trimmed, deletion at its end", kDeleteOne, gtf("exon", 31, 41),
       gtf("exon", 31, 40, "trimmed")},
  };
  for (const Case& test : cases) check(test);
  // An annotation that was lifted before already has a lift_change. The new marks join its list
  // after a comma, so the older mark stays first and no second attribute of that name appears.
  const Case gff3_cases[] = {
      {"marks join a lift_change of an earlier lift", kDeleteOne,
       gff3("CDS", 31, 50, "Parent=t;lift_change=split", "0"),
       gff3("CDS", 31, 49, "Parent=t;lift_change=split,contains_edit,frameshift", "0")},
      {"substitution over a part", kSubstitute, gff3("exon", 31, 50, "Parent=t"),
       gff3("exon", 31, 50, "Parent=t;lift_change=contains_edit")},
  };
  for (const Case& test : gff3_cases) check(test, "##gff-version 3\n");
}

TEST_F(SequenceChangeLiftTest, BedBlocksShrinkAndStayOverSubstitutions) {
  // In the second case the first block is [10, 50) and loses [40, 43), so its size falls from 40
  // to 37. All that lies after the deletion moves back by 3: the second block's offset from 60 to
  // 57, the thick end from 80 to 77 and the end from 90 to 87. BED lines have no attribute column
  // here, so no mark is expected.
  const Case cases[] = {
      {"substitution: copied as it is", kSubstitute,
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t2\t40,20,\t0,60,\n",
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t2\t40,20,\t0,60,\n"},
      {"deletion inside a block", kDeleteThree,
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t2\t40,20,\t0,60,\n",
       "chr1\t10\t87\ttx\t0\t+\t20\t77\t0\t2\t37,20,\t0,57,\n"},
  };
  for (const Case& test : cases) check(test);
}

// A part is stretched only when the edit lies inside it, with residues of the part left on both
// sides. An edit that reaches one of its ends trims the part as before, and an insertion right
// after its last residue leaves it alone.
TEST_F(SequenceChangeLiftTest, PartialStretchKeepsPartsWholeOverEditsInsideThem) {
  const std::string ce = "contains_edit", fs = "contains_edit,frameshift";
  // The length changes by the edit's net size: 31 to 50 ends at 51, 53 or 46 for a gain of 1, a
  // gain of 3 or a loss of 4, and two insertions add up to 52. Only CDS lines get the frameshift
  // mark, so the start codon that grows by one does not. The CDS 41 to 60 loses its first two
  // residues under [40, 42); the rest moves by 3 to 46 to 63, and one residue of the broken codon
  // is left before the next, hence phase 1.
  const Case cases[] = {
      {"exon, insertion", kInsertOne, gtf("exon", 31, 50), gtf("exon", 31, 51, ce)},
      {"CDS, insertion of 1", kInsertOne, gtf("CDS", 31, 50, "", '+', "0"),
       gtf("CDS", 31, 51, fs, '+', "0")},
      {"CDS, insertion of 3", kInsertThree, gtf("CDS", 31, 50, "", '+', "1"),
       gtf("CDS", 31, 53, ce, '+', "1")},
      {"CDS -, replaced by 3 more: phase kept", kReplaceLonger, gtf("CDS", 31, 50, "", '-', "2"),
       gtf("CDS", 31, 53, ce, '-', "2")},
      {"exon, replaced by 4 fewer", kReplaceShorter, gtf("exon", 31, 50), gtf("exon", 31, 46, ce)},
      {"exon, two insertions", kTwoInsertions, gtf("exon", 31, 50), gtf("exon", 31, 52, ce)},
      {"start codon, insertion", kInsertOne, gtf("start_codon", 39, 41, "", '+', "0"),
       gtf("start_codon", 39, 42, ce, '+', "0")},
      {"exon over the edit's start: trimmed", kReplaceLonger, gtf("exon", 31, 41),
       gtf("exon", 31, 40, "trimmed")},
      {"CDS + over the edit's end: trimmed, phase from the old frame", kReplaceLonger,
       gtf("CDS", 41, 60, "", '+', "0"), gtf("CDS", 46, 63, "trimmed,frameshift", '+', "1")},
      {"exon in the intron after the edit: moved", kInsertOne, gtf("exon", 51, 70),
       gtf("exon", 52, 71)},
      {"exon before the edit: unchanged", kInsertOne, gtf("exon", 11, 40), gtf("exon", 11, 40)},
      {"transcript over it", kInsertOne, gtf("transcript", 11, 70), gtf("transcript", 11, 71, ce)},
  };
  for (const Case& test : cases) check(test, "", PartialFeatures::kStretch);
  const Case gff3_cases[] = {
      {"exon, replacement", kReplaceLonger, gff3("exon", 31, 50, "ID=e;Parent=t"),
       gff3("exon", 31, 53, "ID=e;Parent=t;lift_change=contains_edit")},
      {"CDS lifted before, insertion", kInsertOne,
       gff3("CDS", 31, 50, "Parent=t;lift_change=trimmed", "0"),
       gff3("CDS", 31, 51, "Parent=t;lift_change=trimmed,contains_edit,frameshift", "0")},
  };
  for (const Case& test : gff3_cases) check(test, "##gff-version 3\n", PartialFeatures::kStretch);
  // The insertion at 40 makes the first block 41 long and moves the offset, the thick end and the
  // end by 1. In the second case the block [10, 41) reaches into [40, 42) but not past it, so it
  // is cut to 30 residues, while the later positions still move by the net 3: offset 63, thick end
  // 83, end 93.
  const Case bed_cases[] = {
      {"block stretched, the next moved", kInsertOne,
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t2\t40,20,\t0,60,\n",
       "chr1\t10\t91\ttx\t0\t+\t20\t81\t0\t2\t41,20,\t0,61,\n"},
      {"block over the edit's start: trimmed", kReplaceLonger,
       "chr1\t10\t90\ttx\t0\t+\t20\t80\t0\t2\t31,20,\t0,60,\n",
       "chr1\t10\t93\ttx\t0\t+\t20\t83\t0\t2\t30,20,\t0,63,\n"},
  };
  for (const Case& test : bed_cases) check(test, "", PartialFeatures::kStretch);
}

TEST_F(SequenceChangeLiftTest, SummaryCountsTranscriptsWithAFrameshift) {
  // t1 loses one residue of each of two CDS lines, t2 one of its CDS, t3 one of an exon only.
  const EditPlan plan =
      plan_of({{"chr1", 100}}, {{"chr1", {edit_of(20, 21, 0), edit_of(60, 61, 0)}}});
  const std::string fs = "contains_edit,frameshift";
  const Lifted gtf_result = marking_frameshifts(
      plan, gtf("CDS", 11, 30, "", '+', "0", "t1") + gtf("CDS", 51, 70, "", '+', "2", "t1") +
                gtf("CDS", 51, 70, "", '+', "0", "t2") + gtf("exon", 11, 30, "", '+', ".", "t3"));
  // The second CDS loses a residue of its own and also moves back by one for the deletion before
  // it, so 51 to 70 becomes 50 to 68.
  EXPECT_EQ(gtf_result.lifted, gtf("CDS", 11, 29, fs, '+', "0", "t1") +
                                   gtf("CDS", 50, 68, fs, '+', "2", "t1") +
                                   gtf("CDS", 50, 68, fs, '+', "0", "t2") +
                                   gtf("exon", 11, 29, "contains_edit", '+', ".", "t3"));
  // Transcripts are counted, not lines: t1 has two marked lines and counts once, t2 once, and t3
  // not at all because only its exon shrinks.
  EXPECT_EQ(gtf_result.summary.frameshifted, 2u);
  EXPECT_EQ(gtf_result.summary.notes,
            std::vector<std::string>{
                "2 transcripts have a CDS whose length the edits change by other than a "
                "multiple of 3; its lines are marked lift_change \"frameshift\""});

  // GFF3: a CDS of two transcripts counts both; one without a Parent counts on its own.
  const Lifted gff3_result = marking_frameshifts(
      plan, "##gff-version 3\n" + gff3("CDS", 11, 30, "Parent=a,b", "0") +
                gff3("CDS", 51, 70, "ID=lone", "0") + gff3("CDS", 71, 73, "Parent=c", "0"));
  // These are a, b and the CDS without a Parent. The CDS of c lies after both deletions, so it
  // moves without a change of length.
  EXPECT_EQ(gff3_result.summary.frameshifted, 3u);
  ASSERT_EQ(gff3_result.summary.notes.size(), 1u);
  // The note quotes the mark in the syntax of the annotation's format, with an equals sign for
  // GFF3 where GTF has a quoted value.
  EXPECT_NE(gff3_result.summary.notes[0].find("lift_change=frameshift"), std::string::npos);

  // A CDS past both deletions moves by 2 and keeps its length, which must give neither a count nor
  // a note.
  const Lifted without = marking_frameshifts(plan, gtf("CDS", 71, 80));
  EXPECT_EQ(without.summary.frameshifted, 0u);
  EXPECT_TRUE(without.summary.notes.empty());

  // Without the marks (a run without --partial stretch) the CDS keeps its old attributes.
  const Lifted unmarked = lift_text(plan, gtf("CDS", 11, 30, "", '+', "0", "t1"));
  // The CDS still shrinks and still gets contains_edit; only the frameshift mark, its count and
  // its note depend on the setting.
  EXPECT_EQ(unmarked.lifted, gtf("CDS", 11, 29, "contains_edit", '+', "0", "t1"));
  EXPECT_EQ(unmarked.summary.frameshifted, 0u);
  EXPECT_TRUE(unmarked.summary.notes.empty());
}

TEST_F(SequenceChangeLiftTest, PartialDropKeepsSubstitutedTranscriptsAndCutsShrunkOnes) {
  const std::string annotation =
      gtf("transcript", 11, 90, "", '+', ".", "t1") + gtf("exon", 11, 30, "", '+', ".", "t1") +
      gtf("exon", 41, 60, "", '+', ".", "t1") + gtf("transcript", 11, 90, "", '+', ".", "t2") +
      gtf("exon", 11, 30, "", '+', ".", "t2");
  // Position 21 is substituted and position 41, the first residue of t1's second exon, is deleted.
  // The deletion also lies within t2's transcript line, but between no residues of its exon, so t2
  // is kept and its transcript only ends one earlier, at 89.
  AnnotationLift substituted = request(kSnpThenDeletion, annotation);
  substituted.partial = PartialFeatures::kDrop;
  const Lifted result = lift_files(substituted);
  // t1's second exon loses a residue: t1 goes whole; t2 only holds the substitution.
  EXPECT_EQ(result.lifted, gtf("transcript", 11, 89, "contains_edit", '+', ".", "t2") +
                               gtf("exon", 11, 30, "contains_edit", '+', ".", "t2"));
  // Unmapped lines keep their old positions and each has its own reason line. t1's first exon is
  // among them though it holds only the substitution, because a transcript is dropped with all its
  // lines.
  EXPECT_EQ(result.unmapped,
            "#Partially deleted in new\n" + gtf("transcript", 11, 90, "", '+', ".", "t1") +
                "#Partially deleted in new\n" + gtf("exon", 11, 30, "", '+', ".", "t1") +
                "#Partially deleted in new\n" + gtf("exon", 41, 60, "", '+', ".", "t1"));
}

}  // namespace
}  // namespace fasplice
