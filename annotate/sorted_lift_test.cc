// An annotation sorted by record and start stays sorted through the lift: the parts of a feature
// split at a cut, the added features and the generated genes go among the lines by their new
// starts. First the cases one by one, then whole files that tabix indexes and genometools sorts to
// the same order. The tool checks are skipped, saying why, where a tool is not installed (Debian
// packages tabix, genometools).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "annotate/lift_annotation.h"
#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::edit_of;
using testing_support::plan_of;

// The shell's exit status 0 means it found the tool; what it prints is thrown away to keep it out
// of the test's output.
bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// chr1 (100 residues) with `edits`; chr2 (50) left alone.
EditPlan plan_with(const std::vector<RecordEdit>& edits) {
  // chr2 has no edits, so its lines show what happens to held lines when the input goes on to the
  // next record, where starts begin again from low numbers.
  EditPlan plan = plan_of({{"chr1", 100}, {"chr2", 50}}, {{"chr1", edits}});
  plan.added_features_by_insert_name = true;
  return plan;
}

// The label makes the lift write a gene, transcript and exon over the insert; in the cases below
// an edit without one gets no such lines.
RecordEdit named(RecordEdit edit, const std::string& name) {
  edit.label = name;
  return edit;
}

// Positions are written as given, counted from 1 with the end included, and the strand is always
// plus.
std::string gff(const std::string& seqid, const std::string& type, int start, int end,
                const std::string& attributes, const std::string& phase = ".") {
  return seqid + "\tsrc\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t+\t" + phase + "\t" + attributes + "\n";
}

// All lines belong to one transcript on chr1, and a change goes after the other attributes.
std::string gtf(const std::string& type, int start, int end, const std::string& phase = ".",
                const std::string& change = "") {
  return gff("chr1", type, start, end,
             "gene_id \"a\"; transcript_id \"a.1\";" +
                 (change.empty() ? "" : " lift_change \"" + change + "\";"),
             phase);
}

// Each line as "record start end" and, for GFF3 and GTF, its type ("record type start end");
// comment lines as they stand.
std::vector<std::string> line_keys(const std::string& text, AnnotationFormat format) {
  // Keys leave out strand, phase and attributes, so the cases check only which lines come out,
  // where they lie and in what order. Starts stand as in the file: from 0 for BED, from 1 for the
  // others. Keeping the comment lines lets a case check the place of a ### too.
  std::vector<std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('#')) {
      keys.push_back(line);
      continue;
    }
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
    keys.push_back(format == AnnotationFormat::kBed
                       ? columns[0] + " " + columns[1] + " " + columns[2]
                       : columns[0] + " " + columns[2] + " " + columns[3] + " " + columns[4]);
  }
  return keys;
}

class SortedLiftTest : public testing_support::LiftFixture {};

// The insert of 5 at 40 takes new positions 41 to 45, so the exon 11 to 60 becomes 11 to 40 and 46
// to 65. The second part is known as soon as the exon is read, but the CDS at 31 and the generated
// gene at 41 must go out before it. Second parts that share the start 46 keep the order of their
// lines, exon before CDS.
TEST_F(SortedLiftTest, SplitPartsAndAddedFeaturesGoByTheirNewStarts) {
  struct Case {
    const char* what;
    std::vector<RecordEdit> edits;
    std::string annotation;
    // Features of the insert, placed by its name. In a reverse-complemented insert of 10 they are
    // mirrored, start becoming 11 less the old end: 1 to 4 becomes 7 to 10 and, with 40 residues
    // before the insert, 47 to 50. So the feature that comes first in the added text goes out
    // last.
    std::string added;
    std::vector<std::string> keys;  // of the lifted lines, in order
  };
  // In the BED case [20, 32) gives way to 5 residues, so later positions move back by 7. The first
  // interval loses its block [20, 30) and now starts at its second block, 80 less 7, or 73. The
  // interval after it in the input moves from 40 to 33 and has to overtake it.
  const Case cases[] = {
      {"GTF: an insert in an exon, the CDS in it, and a gene over the insert",
       {named(edit_of(40, 40, 5, "gfp"), "GFP")},
       gtf("transcript", 11, 90) + gtf("exon", 11, 60) + gtf("CDS", 31, 60, "0") +
           gtf("exon", 71, 90),
       "",
       {"chr1 transcript 11 95", "chr1 exon 11 40", "chr1 CDS 31 40", "chr1 gene 41 45",
        "chr1 transcript 41 45", "chr1 exon 41 45", "chr1 exon 46 65", "chr1 CDS 46 65",
        "chr1 exon 76 95"}},
      {"GTF: the parts still held when the record ends",
       {edit_of(40, 40, 5, "gfp")},
       gtf("exon", 31, 70) + gtf("CDS", 35, 60, "0") +
           gff("chr2", "exon", 1, 10, "gene_id \"c\"; transcript_id \"c.1\";"),
       "",
       {"chr1 exon 31 40", "chr1 CDS 35 40", "chr1 exon 46 75", "chr1 CDS 46 65",
        "chr2 exon 1 10"}},
      {"GFF3: the parts that follow the cut go before a ###, which ends references to them",
       {edit_of(40, 40, 5, "gfp")},
       "##gff-version 3\n" + gff("chr1", "mRNA", 11, 60, "ID=a") +
           gff("chr1", "exon", 11, 60, "Parent=a") + gff("chr1", "CDS", 31, 60, "Parent=a", "0") +
           "###\n" + gff("chr1", "gene", 71, 90, "ID=b"),
       "",
       {"##gff-version 3", "chr1 mRNA 11 65", "chr1 exon 11 40", "chr1 CDS 31 40",
        "chr1 exon 46 65", "chr1 CDS 46 65", "###", "chr1 gene 76 95"}},
      {"GFF3: a reverse-complemented insert's features, mirrored",
       {edit_of(40, 40, 10, "gfp", true)},
       "##gff-version 3\n" + gff("chr1", "gene", 1, 10, "ID=u") +
           gff("chr1", "gene", 61, 70, "ID=v"),
       "##gff-version 3\n" + gff("gfp", "gene", 1, 4, "ID=x") + gff("gfp", "exon", 3, 10, "ID=y") +
           gff("gfp", "exon", 6, 6, "ID=z"),
       {"##gff-version 3", "chr1 gene 1 10", "chr1 exon 41 48", "chr1 exon 45 45",
        "chr1 gene 47 50", "chr1 gene 71 80"}},
      {"BED: an interval whose first block an edit removes",
       {edit_of(20, 32, 5, "gfp")},
       "chr1\t20\t90\ttx\t0\t+\t20\t90\t0\t2\t10,10,\t0,60,\nchr1\t40\t50\tx\n",
       "",
       {"chr1 33 43", "chr1 73 83"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The keys are read by the format the lift itself reports, so a wrongly recognized annotation
    // fails here as well.
    const Lifted result = lift_text(plan_with(test.edits), test.annotation, test.added);
    EXPECT_EQ(line_keys(result.lifted, result.summary.format), test.keys) << result.lifted;
  }
}

TEST_F(SortedLiftTest, HeldPartsKeepTheLastLinesMissingLineFeed) {
  std::string annotation = gtf("exon", 31, 70) + gtf("CDS", 35, 60, "0");
  // The last input line now has no line feed. Its first part goes out ahead of the held second
  // parts, so a line feed has to be put between them or two lines would run together. Only the
  // very last line written may lack one.
  annotation.pop_back();
  std::string expected = gtf("exon", 31, 40, ".", "split") + gtf("CDS", 35, 40, "0", "split") +
                         gtf("exon", 46, 75, ".", "split") + gtf("CDS", 46, 65, "0", "split");
  expected.pop_back();
  EXPECT_EQ(lift_text(plan_with({edit_of(40, 40, 5, "gfp")}), annotation).lifted, expected);
}

// Sorted files of overlapping genes on two records, through insertions in exons, a deletion
// across exons, a reverse-complemented insert with features of its own and a named bare insert.
class SortedFileTest : public SortedLiftTest {
 protected:
  // The gene number ties a gene to its exons and CDS, and also decides the strand.
  struct Feature {
    std::string record;
    std::uint64_t start;  // from 0
    std::uint64_t end;
    std::string type;
    int gene;
  };

  static EditPlan genome_plan() {
    // A plain deletion has no insert, so the record and the name of one are both cleared. The
    // range takes some exons whole, such as [9100, 9250), and cuts others, such as [9350, 9500).
    RecordEdit deletion = edit_of(9000, 9400, 0);
    deletion.insert_record = RecordEdit::kNoInsert;
    deletion.insert_name.clear();
    EditPlan plan =
        plan_of({{"chr1", 30000}, {"chr2", 20000}},
                {{"chr1",
                  {edit_of(5260, 5260, 30, "ins"), deletion, edit_of(15010, 15010, 60, "gfp", true),
                   named(edit_of(20020, 20020, 24, "tag"), "Tag")}},
                 {"chr2", {edit_of(7777, 7777, 60, "gfp")}}});
    plan.added_features_by_insert_name = true;
    return plan;
  }

  // Genes of three exons every 350 residues (each spans 650), a CDS in the second exon.
  static std::vector<Feature> features() {
    // Gives 84 genes on chr1 and 55 on chr2, each with five features. A gene's third exon starts
    // 500 after the gene, but the next gene starts after 350, so the features are made out of
    // order and need the sort below.
    std::vector<Feature> all;
    int gene = 0;
    for (const auto& [record, length] : {std::pair{"chr1", 30000}, std::pair{"chr2", 20000}}) {
      for (std::uint64_t at = 100; at + 700 < static_cast<std::uint64_t>(length); at += 350) {
        ++gene;
        all.push_back({record, at, at + 650, "gene", gene});
        for (std::uint64_t exon = 0; exon < 3; ++exon) {
          all.push_back({record, at + 250 * exon, at + 250 * exon + 150, "exon", gene});
          if (exon == 1)
            all.push_back({record, at + 250 * exon + 20, at + 250 * exon + 150, "CDS", gene});
        }
      }
    }
    // The sort has to be stable: a gene and its first exon share a start, and the gene must stay
    // ahead of the exon that names it as parent.
    std::stable_sort(all.begin(), all.end(), [](const Feature& x, const Feature& y) {
      return std::tie(x.record, x.start) < std::tie(y.record, y.start);
    });
    return all;
  }

  // Writes the same feature in each format. Features count from 0, as BED does, so only the GFF3
  // and GTF lines add 1 to the start. In GFF3 the exons and CDS point through Parent at the ID of
  // their gene's line, which is written as an mRNA. Every third gene is on the minus strand.
  static std::string gene_line(const Feature& f, AnnotationFormat format) {
    const std::string id = std::to_string(f.gene);
    const char strand = f.gene % 3 == 0 ? '-' : '+';
    if (format == AnnotationFormat::kBed) {
      return f.record + "\t" + std::to_string(f.start) + "\t" + std::to_string(f.end) + "\t" +
             f.type + id + "\t0\t" + strand + "\n";
    }
    std::string attributes;
    if (format == AnnotationFormat::kGtf) {
      attributes = "gene_id \"g" + id + "\";";
      if (f.type != "gene") attributes += " transcript_id \"t" + id + "\";";
    } else {
      attributes = f.type == "gene" ? "ID=g" + id + ";Name=G" + id : "Parent=g" + id;
    }
    const std::string type = f.type == "gene" && format == AnnotationFormat::kGtf ? "transcript"
                             : f.type == "gene"                                   ? "mRNA"
                                                                                  : f.type;
    return f.record + "\tsrc\t" + type + "\t" + std::to_string(f.start + 1) + "\t" +
           std::to_string(f.end) + "\t.\t" + strand + "\t" + (f.type == "CDS" ? "0" : ".") + "\t" +
           attributes + "\n";
  }

  static std::string annotation(AnnotationFormat format) {
    std::string text = format == AnnotationFormat::kGff3 ? "##gff-version 3\n" : "";
    for (const Feature& f : features()) text += gene_line(f, format);
    return text;
  }

  static std::string added(AnnotationFormat format) {
    // Gene 900 is past the 139 numbers used by features(), so its names cannot clash with theirs.
    // The features fill the 60 residues of the gfp insert and are listed by start.
    const std::vector<Feature> gfp = {{"gfp", 0, 60, "gene", 900},
                                      {"gfp", 0, 30, "exon", 900},
                                      {"gfp", 4, 30, "CDS", 900},
                                      {"gfp", 40, 60, "exon", 900}};
    std::string text = format == AnnotationFormat::kGff3 ? "##gff-version 3\n" : "";
    for (const Feature& f : gfp) text += gene_line(f, format);
    return text;
  }

  // Runs `command` in the scratch folder; its standard output, or fails the test.
  std::string run(const std::string& command) {
    // In a chain of commands the redirections apply to the last one only, so tool.out and tool.err
    // hold just its output.
    const int status =
        std::system(("cd '" + path("") + "' && " + command + " > tool.out 2> tool.err").c_str());
    EXPECT_EQ(status, 0) << command << "\n" << scratch_.read(path("tool.err"));
    return scratch_.read(path("tool.out"));
  }
};

TEST_F(SortedFileTest, TabixIndexesTheLiftedFiles) {
  // A missing tool skips the test instead of failing it, as the order itself is also tested
  // without tools above.
  if (!have("bgzip") || !have("tabix")) GTEST_SKIP() << "bgzip and tabix are needed (tabix)";
  const EditPlan plan = genome_plan();
  // GTF and GFF3 share a preset because their record, start and end stand in the same columns.
  // Tabix refuses a file whose starts go back within a record, so a successful run is the check of
  // the order.
  for (const auto& [format, preset] :
       {std::pair{AnnotationFormat::kGtf, "gff"}, std::pair{AnnotationFormat::kGff3, "gff"},
        std::pair{AnnotationFormat::kBed, "bed"}}) {
    SCOPED_TRACE(preset);
    const Lifted result = lift_text(plan, annotation(format), added(format));
    ASSERT_EQ(result.summary.format, format);
    // Makes sure the edits really touched the annotation; an untouched file would be sorted
    // anyway.
    EXPECT_GT(result.summary.changed, 10u);
    scratch_.write("lifted.txt", result.lifted);
    // Each format reuses the same file names, so both tools need -f to overwrite what the round
    // before left.
    run("bgzip -f lifted.txt && tabix -f -p " + std::string(preset) + " lifted.txt.gz");
  }
}

TEST_F(SortedFileTest, GenometoolsSortsTheLiftedGff3ToTheSameOrder) {
  if (!have("gt")) GTEST_SKIP() << "gt is not installed (Debian package genometools)";
  const Lifted result =
      lift_text(genome_plan(), annotation(AnnotationFormat::kGff3), added(AnnotationFormat::kGff3));
  scratch_.write("lifted.gff3", result.lifted);
  // Lines of one start may stand in either order: their records and starts are compared.
  const auto starts = [](const std::string& text) {
    std::vector<std::string> starts;
    for (const std::string& key : line_keys(text, AnnotationFormat::kGff3)) {
      std::istringstream words(key);
      std::string record, type, start;
      // Words are read in the order of line_keys: record, type, start. Comment lines are left out,
      // as the tool may write its own.
      if (!key.starts_with('#') && words >> record >> type >> start) {
        starts.push_back(record + ":" + start);
      }
    }
    return starts;
  };
  const std::vector<std::string> ours = starts(result.lifted);
  const std::vector<std::string> theirs = starts(run("gt gff3 -sortlines -retainids lifted.gff3"));
  // Guards against two empty or very short lists that would agree without showing anything.
  EXPECT_GT(ours.size(), 300u);
  // Comparing inside EXPECT_TRUE keeps hundreds of entries out of the failure message.
  EXPECT_TRUE(ours == theirs) << "the lifted GFF3 is not in the order genometools sorts it to";
}

}  // namespace
}  // namespace fasplice
