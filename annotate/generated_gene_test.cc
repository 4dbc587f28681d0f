// The gene that the lift writes over an insert without features of its own, and the checks that
// keep every GTF ID on one locus.
#include "annotate/generated_gene.h"

#include <gtest/gtest.h>

#include <string>

#include "annotate/lift_annotation.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::edit_of;
using testing_support::plan_of;

// An edit whose label names the gene to generate. `start` equal to `end` inserts without
// replacing, and an empty `name` gives no gene.
RecordEdit named_edit(std::uint64_t start, std::uint64_t end, std::uint64_t insert_length,
                      const std::string& name, bool minus = false,
                      const std::string& insert = "gfp") {
  RecordEdit edit = edit_of(start, end, insert_length, insert, minus);
  edit.label = name;
  return edit;
}

// chr1 (100 residues) with residues [20, 30) replaced by 5 of "gfp", named GFP; chr2 not edited.
EditPlan plan_with(const std::vector<RecordEdit>& edits) {
  EditPlan plan = plan_of({{"chr1", 100}, {"chr2", 50}}, {{"chr1", edits}});
  // An added line belongs to the insert named in its first column, such as "tag" below. The
  // default insert "gfp" has no added lines in these tests, which is what makes a gene due.
  plan.added_features_by_insert_name = true;
  return plan;
}

// `start` and `end` are written as they stand, so they count from 1 with the end included, while
// the edits count from 0 with the end excluded.
std::string gtf(const std::string& seqid, const std::string& type, int start, int end,
                const std::string& attributes, char strand = '+') {
  return seqid + "\tsrc\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t" + strand + "\t.\t" + attributes + "\n";
}

class GeneratedGeneTest : public testing_support::LiftFixture {};

// The edit swaps the ten residues [20, 30) for five, so what lies after moves back by 5: the line
// at 40 to 50 is expected at 35 to 45. The gene covers [20, 25), which is 21 to 25 in GTF and GFF3
// and 20 to 25 in BED.
TEST_F(GeneratedGeneTest, WrittenInTheAnnotationsFormatAndNamingBeforeTheFirstLaterLine) {
  struct Case {
    const char* what;
    bool minus;
    std::string before;  // lines of chr1 before the edit
    std::string after;   // a line of chr1 after it, as given and as lifted
    std::string after_lifted;
    std::string gene;  // what the lift writes for the insert
    // A line of a record left alone whose name only begins with the gene's: no collision.
    std::string near_name;
  };
  // The annotation's attribute names decide how the gene names its biotype; the values do not,
  // since the gene is "protein_coding" beside "lncRNA" genes.
  const std::string ensembl = "gene_id \"a\"; gene_biotype \"lncRNA\";";
  const std::string gencode = "gene_id \"a\"; gene_type \"lncRNA\";";
  const std::string inserted = "lift_change \"inserted\";\n";
  const std::string gtf_gene_plus = "chr1\tfasplice\tgene\t21\t25\t.\t+\t.\tgene_id \"GFP\"; ";
  // The GFF3 case begins with the version line, which the expected text holds once: the generated
  // gene brings none of its own.
  const Case cases[] = {
      {"GTF naming gene_biotype", false, gtf("chr1", "gene", 1, 10, ensembl),
       gtf("chr1", "gene", 40, 50, ensembl), gtf("chr1", "gene", 35, 45, ensembl),
       gtf_gene_plus + "gene_name \"GFP\"; gene_biotype \"protein_coding\"; " + inserted +
           "chr1\tfasplice\ttranscript\t21\t25\t.\t+\t.\tgene_id \"GFP\"; transcript_id "
           "\"GFP.t1\"; gene_name \"GFP\"; gene_biotype \"protein_coding\"; transcript_name "
           "\"GFP.t1\"; transcript_biotype \"protein_coding\"; " +
           inserted +
           "chr1\tfasplice\texon\t21\t25\t.\t+\t.\tgene_id \"GFP\"; transcript_id \"GFP.t1\"; "
           "gene_name \"GFP\"; gene_biotype \"protein_coding\"; transcript_name \"GFP.t1\"; "
           "transcript_biotype \"protein_coding\"; exon_number \"1\"; " +
           inserted,
       gtf("chr2", "gene", 1, 5, "gene_id \"GFPX\"; gene_name \"GFP-like\";")},
      {"GTF naming gene_type, minus strand", true, gtf("chr1", "gene", 1, 10, gencode),
       gtf("chr1", "gene", 40, 50, gencode), gtf("chr1", "gene", 35, 45, gencode),
       "chr1\tfasplice\tgene\t21\t25\t.\t-\t.\tgene_id \"GFP\"; gene_name \"GFP\"; gene_type "
       "\"protein_coding\"; " +
           inserted +
           "chr1\tfasplice\ttranscript\t21\t25\t.\t-\t.\tgene_id \"GFP\"; transcript_id "
           "\"GFP.t1\"; gene_name \"GFP\"; gene_type \"protein_coding\"; transcript_name "
           "\"GFP.t1\"; transcript_type \"protein_coding\"; " +
           inserted +
           "chr1\tfasplice\texon\t21\t25\t.\t-\t.\tgene_id \"GFP\"; transcript_id \"GFP.t1\"; "
           "gene_name \"GFP\"; gene_type \"protein_coding\"; transcript_name \"GFP.t1\"; "
           "transcript_type \"protein_coding\"; exon_number \"1\"; " +
           inserted,
       gtf("chr2", "gene", 1, 5, "gene_id \"GFPX\"; gene_type \"lncRNA\";")},
      {"GFF3", false, "##gff-version 3\nchr1\tsrc\tgene\t1\t10\t.\t+\t.\tID=a\n",
       "chr1\tsrc\tgene\t40\t50\t.\t+\t.\tID=b\n", "chr1\tsrc\tgene\t35\t45\t.\t+\t.\tID=b\n",
       "chr1\tfasplice\tgene\t21\t25\t.\t+\t.\tID=GFP;Name=GFP;biotype=protein_coding;lift_"
       "change=inserted\n"
       "chr1\tfasplice\tmRNA\t21\t25\t.\t+\t.\tID=GFP.t1;Parent=GFP;Name=GFP.t1;biotype=protein_"
       "coding;lift_change=inserted\n"
       "chr1\tfasplice\texon\t21\t25\t.\t+\t.\tID=GFP.t1.exon1;Parent=GFP.t1;lift_change="
       "inserted\n",
       "chr2\tsrc\tgene\t1\t5\t.\t+\t.\tID=GFPX;Name=GFP2\n"},
      {"BED, minus strand", true, "chr1\t0\t10\ta\n", "chr1\t39\t50\tb\n", "chr1\t34\t45\tb\n",
       "chr1\t20\t25\tGFP\t0\t-\n", "chr2\t0\t5\tGFPX\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const EditPlan plan = plan_with({named_edit(20, 30, 5, "GFP", test.minus)});
    const Lifted result = lift_text(plan, test.before + test.after + test.near_name);
    // Comparing the whole output also fixes the place of the gene: after the lines before the
    // edit, ahead of the later line of chr1 and of chr2.
    EXPECT_EQ(result.lifted, test.before + test.gene + test.after_lifted + test.near_name);
    // The three lines of GTF and GFF3 still count as one gene.
    EXPECT_EQ(result.summary.generated, 1u);
  }
}

// Of the four edits only MINE gets a gene: OWN brings a feature of its own on "tag", DEL inserts
// nothing and the last has no name.
TEST_F(GeneratedGeneTest, OnlyForInsertsWithoutFeaturesAndNeverForDeletions) {
  // The label stays, so that the missing gene is due to the missing insert and not to a missing
  // name.
  RecordEdit deletion = named_edit(40, 50, 0, "DEL");
  deletion.insert_record = RecordEdit::kNoInsert;
  deletion.insert_name.clear();
  const EditPlan plan =
      plan_with({named_edit(10, 10, 5, "MINE"), named_edit(20, 20, 4, "OWN", false, "tag"),
                 deletion, named_edit(60, 60, 5, "")});
  const Lifted result = lift_text(plan, "chr1\t0\t100\tall\n", "tag\t0\t4\ttag_feature\n");
  // The record grows from 100 to 100 + 5 + 4 - 10 + 5 = 104. MINE lies at [10, 15), and the insert
  // at 20 moves by those 5 residues to [25, 29).
  EXPECT_EQ(result.lifted,
            "chr1\t0\t104\tall\n"
            "chr1\t10\t15\tMINE\t0\t+\n"
            "chr1\t25\t29\ttag_feature\n");
}

// The copies share the gene_name but not the IDs: the second gets the suffix "_2". It goes in at
// 60, moved to 65 by the 5 residues of the first, so it is written 66 to 70.
TEST_F(GeneratedGeneTest, OneNameTwiceGetsUniqueIdsAndGff3AloneItsVersionLine) {
  const EditPlan plan =
      plan_with({named_edit(10, 10, 5, "GFP"), named_edit(60, 60, 5, "GFP", true)});
  const Lifted gtf_result = lift_text(plan, gtf("chr1", "gene", 1, 5, "gene_id \"a\";"));
  EXPECT_NE(gtf_result.lifted.find("gene\t11\t15\t.\t+\t.\tgene_id \"GFP\"; gene_name \"GFP\";"),
            std::string::npos);
  EXPECT_NE(gtf_result.lifted.find("gene\t66\t70\t.\t-\t.\tgene_id \"GFP_2\"; gene_name \"GFP\";"),
            std::string::npos);
  EXPECT_NE(gtf_result.lifted.find("exon\t66\t70\t.\t-\t.\tgene_id \"GFP_2\"; transcript_id "
                                   "\"GFP_2.t1\";"),
            std::string::npos);
  EXPECT_EQ(gtf_result.summary.generated, 2u);

  // Without an annotation, the added GFF3 (of another insert) sets the format.
  const Lifted gff3_result =
      lift_files(request(plan, "", "##gff-version 3\ntag\tsrc\tgene\t1\t2\t.\t+\t.\tID=t\n"));
  EXPECT_TRUE(gff3_result.lifted.starts_with("##gff-version 3\nchr1\tfasplice\tgene\t11\t15\t"));
  // The suffix belongs to the gene's ID, so it stands ahead of ".t1" and ".exon1", and the Parent
  // of the exon carries it too.
  EXPECT_NE(gff3_result.lifted.find("\tID=GFP_2.t1.exon1;Parent=GFP_2.t1;"), std::string::npos);
}

// The values that a generated gene will write ("GFP", "GFP.t1", and "GFP_2" for a second copy) are
// reserved, and so are the IDs of added features. A line of annotation that has one of them would
// put one name on two loci, whether its record is edited or not. Other cases break the GTF rules
// within the annotation itself: an exon without transcript_id, or the exons of one transcript on
// two strands.
TEST_F(GeneratedGeneTest, RefusesNamesAndIdsThatTwoLociWouldShare) {
  struct Case {
    const char* what;
    std::vector<RecordEdit> edits;
    std::string annotation;
    std::string added;
    std::string error;  // after "'<annotation or added path>' line N: "
  };
  const std::string exon = "gene_id \"g\"; transcript_id \"t\";";
  // A long annotation puts the line that names the gene past the first buffer of 256 KiB.
  std::string filler;
  while (filler.size() < (std::size_t{300} << 10)) {
    // The gene_name "GF" is the start of "GFP" and must not be taken for it. The repeated IDs are
    // no clash, since each of these lines names the same place.
    filler += gtf("chr2", "exon", 1, 5, "gene_id \"x\"; transcript_id \"x.1\"; gene_name \"GF\";");
  }
  // The reserved names vary in number and shape: one, six short ones, six that begin with
  // "Tagged". Where a line holds two of them, the first on the line is reported (transcript_name
  // A3), not that of the earlier edit (A2). The case with "GFP_2" has no "GFP" in the annotation,
  // so only the suffixed ID can clash. In the last case the annotation takes no part: the two
  // written copies of T clash with each other.
  const Case cases[] = {
      {"the name of a gene of an unedited record",
       {named_edit(20, 30, 5, "GFP")},
       filler + gtf("chr2", "gene", 1, 5, "gene_id \"y\"; gene_name \"GFP\";"),
       "",
       "gene_name 'GFP' is used here already"},
      {"one name of many (each line's values looked up, not searched for)",
       {named_edit(10, 10, 5, "A1"), named_edit(20, 20, 5, "A2"), named_edit(30, 30, 5, "A3"),
        named_edit(40, 40, 5, "A4"), named_edit(50, 50, 5, "A5"), named_edit(60, 60, 5, "A6")},
       filler + gtf("chr2", "transcript", 1, 5, "gene_id \"y\"; transcript_id \"A5.t1\";"),
       "",
       "transcript_id 'A5.t1' is used here already"},
      {"of two reserved values on an edited record, the one the line gives first",
       {named_edit(10, 10, 5, "A1"), named_edit(20, 20, 5, "A2"), named_edit(30, 30, 5, "A3"),
        named_edit(40, 40, 5, "A4"), named_edit(50, 50, 5, "A5"), named_edit(60, 60, 5, "A6")},
       gtf("chr1", "exon", 70, 75,
           "transcript_name \"A3\"; gene_id \"g\"; gene_name \"A2\"; transcript_id \"t\";"),
       "",
       "transcript_name 'A3' is used here already"},
      {"one name of many that begin alike (searched for by their leading part)",
       {named_edit(10, 10, 5, "Tagged1"), named_edit(20, 20, 5, "Tagged2"),
        named_edit(30, 30, 5, "Tagged3"), named_edit(40, 40, 5, "Tagged4"),
        named_edit(50, 50, 5, "Tagged5"), named_edit(60, 60, 5, "Tagged6")},
       filler + gtf("chr2", "gene", 1, 5, "gene_id \"y\"; gene_name \"Tagged4\";"),
       "",
       "gene_name 'Tagged4' is used here already"},
      {"GFF3: one name of many",
       {named_edit(10, 10, 5, "A1"), named_edit(20, 20, 5, "A2"), named_edit(30, 30, 5, "A3"),
        named_edit(40, 40, 5, "A4"), named_edit(50, 50, 5, "A5"), named_edit(60, 60, 5, "A6")},
       "##gff-version 3\nchr2\tsrc\tgene\t1\t5\t.\t+\t.\tID=g1;Name=A6\n",
       "",
       "Name 'A6' is used here already"},
      {"the ID of the second copy",
       {named_edit(20, 30, 5, "GFP"), named_edit(60, 60, 5, "GFP")},
       gtf("chr1", "gene", 1, 5, "gene_id \"g\";") +
           gtf("chr2", "gene", 1, 5, "gene_id \"GFP_2\";"),
       "",
       "gene_id 'GFP_2' is used here already"},
      {"GFF3: an ID",
       {named_edit(20, 30, 5, "GFP")},
       "##gff-version 3\nchr2\tsrc\tmRNA\t1\t5\t.\t+\t.\tID=GFP.t1\n",
       "",
       "ID 'GFP.t1' is used here already"},
      {"BED: a name",
       {named_edit(20, 30, 5, "GFP")},
       "chr1\t0\t5\ta\nchr2\t0\t5\tGFP\n",
       "",
       "the name 'GFP' is used here already"},
      {"an added gene_id",
       {edit_of(20, 30, 5, "tag")},
       gtf("chr2", "gene", 1, 5, "gene_id \"T\";"),
       gtf("tag", "gene", 1, 5, "gene_id \"T\";"),
       "gene_id 'T' is used here already"},
      {"an exon without transcript_id",
       {named_edit(20, 30, 5, "GFP")},
       gtf("chr1", "exon", 1, 5, "gene_id \"g\";"),
       "",
       "the exon carries no transcript_id: index builders need both on every exon"},
      {"a transcript's exons on two strands",
       {named_edit(20, 30, 5, "GFP")},
       gtf("chr1", "exon", 1, 5, exon) +
           gtf("chr1", "exon", 50, 55, "gene_id \"h\"; transcript_id \"t\";", '-'),
       "",
       "transcript_id 't' names two loci (record 'chr1', strand - against record 'chr1', strand "
       "+; the other at"},
      {"an added gene_id that the annotation uses on the edited record",
       {edit_of(20, 30, 5, "tag")},
       gtf("chr1", "gene", 50, 60, "gene_id \"T\";"),
       gtf("tag", "gene", 1, 5, "gene_id \"T\";"),
       "gene_id 'T' is used here already"},
      {"two inserts whose features share a gene_id",
       {edit_of(20, 30, 5, "tag"), edit_of(60, 60, 5, "tag2")},
       gtf("chr1", "gene", 1, 5, "gene_id \"g\";"),
       gtf("tag", "gene", 1, 5, "gene_id \"T\";") + gtf("tag2", "gene", 1, 5, "gene_id \"T\";"),
       "gene_id 'T' names two loci (two copies written by the lift"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string message = lift_error(plan_with(test.edits), test.annotation, test.added);
    EXPECT_NE(message.find(test.error), std::string::npos) << message;
    // Named by the file and line.
    const std::size_t quote = message.find("' line ");
    ASSERT_NE(quote, std::string::npos) << message;
    const std::string file = message.substr(1, quote - 1);
    // Either file will do, since the clash may lie between features of the added file alone.
    EXPECT_TRUE(file == path("annotation.in") || file == path("added.in")) << message;
  }
}

TEST_F(GeneratedGeneTest, FindsTheNameWhereverTheBufferCutsIt) {
  // The colliding line's name lies across the end of the first 256 KiB read, at each offset.
  const std::string line = gtf("chr2", "gene", 1, 5, "gene_id \"x\";");
  const std::string colliding = "chr2\tsrc\tgene\t1\t5\t.\t+\t.\tgene_id \"LONGNAME\";\n";
  // Index of the opening quote. The name with both quotes takes 10 bytes from here, so `cut` 0
  // puts the opening quote first after the 256 KiB, and 10 leaves the closing quote last within
  // them.
  const std::size_t name_at = colliding.find("\"LONGNAME");
  // Filled only so far that the colliding line still fits before 256 KiB. This keeps `pad` below
  // from going under 0, where its unsigned type would wrap.
  std::string head;
  while (head.size() + line.size() < (std::size_t{256} << 10) - colliding.size()) head += line;
  // The name alone is searched for; among many that begin alike, their leading part is.
  std::vector<RecordEdit> alike{named_edit(20, 30, 5, "LONGNAME")};
  // "LONGNAM1" to "LONGNAM5" leave "LONGNAM" as the part that the six names share. Their inserts
  // lie at 41 to 45, clear of [20, 30).
  for (int i = 1; i <= 5; ++i)
    alike.push_back(named_edit(40 + i, 40 + i, 5, "LONGNAM" + std::to_string(i)));
  for (const auto& edits : {std::vector<RecordEdit>{alike[0]}, alike}) {
    for (std::size_t cut = 0; cut <= 10; ++cut) {
      SCOPED_TRACE(testing::Message()
                   << edits.size() << " names, " << cut << " bytes before the end");
      // Padding in the attributes moves the name so that `cut` of its bytes come before the end.
      const std::size_t pad = (std::size_t{256} << 10) - head.size() - name_at - cut;
      std::string padded = colliding;
      // Spaces ahead of the first key do not change what a GTF line says, so only the place of the
      // name differs from round to round.
      padded.insert(padded.find("gene_id"), std::string(pad, ' '));
      const std::string message = lift_error(plan_with(edits), head + padded);
      EXPECT_NE(message.find("gene_id 'LONGNAME' is used here already"), std::string::npos)
          << message;
    }
  }
}

// A gene name from a table of edits is named by its file and line, beside the annotation's line
// where the name is used already.
TEST_F(GeneratedGeneTest, NamesTheLinesOfTheTableThatGaveAGeneItsName) {
  // Gives the edit at index i the table line lines[i], so `lines` needs an entry for each edit.
  // Without a table, as in the first case below, the message speaks of "an insert".
  const auto from_table = [](std::vector<RecordEdit> edits, std::vector<std::uint64_t> lines) {
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i].table_line = lines[i];
    EditPlan plan = plan_with(edits);
    plan.table_path = "dir/edits.tsv";
    return plan;
  };
  const std::string annotation = gtf("chr1", "gene", 1, 5, "gene_id \"a\";") +
                                 gtf("chr2", "gene", 1, 5, "gene_id \"b\"; gene_name \"GFP\";");
  const struct {
    const char* what;
    EditPlan plan;
    std::string message;  // after "'<annotation>' line 2: "
    std::string added = "";
  } clashes[] = {
      {"a single edit", plan_with({named_edit(20, 30, 5, "GFP")}),
       "gene_name 'GFP' is used here already, and the gene generated over an insert, named "
       "'GFP', would use it too: two loci would share it"},
      {"one line of a table", from_table({named_edit(20, 30, 5, "GFP")}, {4}),
       "gene_name 'GFP' is used here already, and the gene generated over the insert of "
       "'dir/edits.tsv' line 4, named 'GFP', would use it too: two loci would share it"},
      {"two lines of a table",
       from_table({named_edit(10, 10, 5, "GFP"), named_edit(60, 60, 5, "GFP")}, {7, 3}),
       "gene_name 'GFP' is used here already, and the genes generated over the inserts of "
       "'dir/edits.tsv' lines 3 and 7, named 'GFP', would use it too: two loci would share it"},
      // The added features' IDs are reserved after the generated genes', by another owner.
      {"a line of a table that also puts in an insert with features",
       from_table({named_edit(20, 30, 5, "GFP"), edit_of(60, 60, 5, "tag")}, {4, 5}),
       "gene_name 'GFP' is used here already, and the gene generated over the insert of "
       "'dir/edits.tsv' line 4, named 'GFP', would use it too: two loci would share it",
       gtf("tag", "gene", 1, 5, "gene_id \"T\";")},
  };
  for (const auto& c : clashes) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lift_error(c.plan, annotation, c.added),
              file_line(path("annotation.in"), 2) + ": " + c.message);
  }
  // A name that cannot be an ID is reported against the table line that gave it, not against the
  // annotation, and its tab is shown as a backslash and a t.
  EXPECT_EQ(lift_error(from_table({named_edit(20, 30, 5, "G\tF")}, {9}), annotation),
            "'dir/edits.tsv' line 9: the gene name 'G\\tF' in the name column cannot stand as an "
            "ID: it must be printable ASCII without spaces, quotes or any of ;=,&%");
}

TEST(UsableGeneNameTest, RefusesWhatCannotStandAsAnId) {
  for (const char* name : {"GFP", "tdTomato-2", "Cre_ERT2", "a.b:c"}) {
    EXPECT_TRUE(usable_gene_name(name)) << name;
  }
  // "%41" is refused for its '%', which opens an escape in GFF3; the others are empty or hold a
  // space, a tab, a quote or a separator.
  for (const char* name : {"", "two words", "a;b", "a=b", "a,b", "q\"", "tab\t", "%41"}) {
    EXPECT_FALSE(usable_gene_name(name)) << name;
  }
}

}  // namespace
}  // namespace fasplice
