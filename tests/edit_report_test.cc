// The report of a run's edits (-fx) and the dry run (-dry), as the program writes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::have;
using testing_support::in_lines_of_60;
using testing_support::Outcome;
using testing_support::read_file;
using testing_support::run_fasplice;
using testing_support::ScratchDir;
using testing_support::shell_in;

std::string residues_of_length(std::size_t length) {
  std::string residues;
  for (std::size_t i = 0; i < length; ++i) residues += "ACGT"[(i * 7 + i / 5) % 4];
  return residues;
}

std::vector<std::vector<std::string>> rows_of(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> columns;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    rows.push_back(columns);
  }
  return rows;
}

std::string gtf_line(const std::string& type, int start, int end, const std::string& gene,
                     const std::string& transcript = "") {
  std::string line = "chr1\tt\t" + type + "\t" + std::to_string(start) + "\t" +
                     std::to_string(end) + "\t.\t+\t" + (type == "CDS" ? "0" : ".") +
                     "\tgene_id \"" + gene + "\"; gene_name \"" + gene + "_name\";";
  if (!transcript.empty()) {
    line += " transcript_id \"" + transcript + "\"; transcript_name \"" + transcript + "_name\";";
  }
  return line + "\n";
}

// Two genes of one transcript each (g1 with two exons and CDS, g2 with one exon) and a third of
// one exon, on a record of 300 residues.
std::string small_gtf() {
  return gtf_line("gene", 11, 100, "g1") + gtf_line("transcript", 11, 100, "g1", "t1") +
         gtf_line("exon", 11, 40, "g1", "t1") + gtf_line("CDS", 11, 40, "g1", "t1") +
         gtf_line("exon", 61, 100, "g1", "t1") + gtf_line("CDS", 61, 90, "g1", "t1") +
         gtf_line("gene", 151, 250, "g2") + gtf_line("transcript", 151, 250, "g2", "t2") +
         gtf_line("exon", 151, 250, "g2", "t2") + gtf_line("gene", 271, 290, "g3") +
         gtf_line("transcript", 271, 290, "g3", "t3") + gtf_line("exon", 271, 290, "g3", "t3");
}

void write_small_genome(const ScratchDir& dir) {
  dir.write("g.fa", ">chr1\n" + in_lines_of_60(residues_of_length(300)));
  dir.write("ins.fa", ">ins\nACGTACGT\n>sub\nACG\n");
}

// Each effect, from a table of edits over a small GTF: the edit's columns once, then for each
// feature it touches its type, gene, transcript and effect.
TEST(EditReport, GivesEachEffectOfATableOfEdits) {
  ScratchDir dir;
  write_small_genome(dir);
  dir.write("a.gtf", small_gtf());
  dir.write("edits.tsv",
            "chr1\t19\t22\tsub\t+\tsubst\n"      // 3 residues for 3, in exon and CDS 1
            "chr1\t44\t50\t.\t+\tintron\n"       // between the exons of t1
            "chr1\t64\t65\t.\t+\tframeshift\n"   // one residue of CDS 2
            "chr1\t100\t125\t.\t+\tnone\n"       // from the end of g1 on
            "chr1\t170\t170\tins\t-\tsplit\n"    // into the exon of t2
            "chr1\t240\t260\t.\t+\ttrim\n"       // over the end of g2
            "chr1\t264\t295\t.\t+\tdeleted\n");  // g3 whole
  const Outcome outcome =
      run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-bat", "edits.tsv", "-out", "o.fa",
                         "-ann", "a.gtf", "-lift", "o.gtf", "--report", "report.tsv"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string edits[] = {
      "subst\tchr1\t19\t22\t19\t22\t+\t0",         "intron\tchr1\t44\t50\t44\t44\t.\t-6",
      "frameshift\tchr1\t64\t65\t58\t58\t.\t-1",   "none\tchr1\t100\t125\t93\t93\t.\t-25",
      "split\tchr1\t170\t170\t138\t146\t-\t8",     "trim\tchr1\t240\t260\t216\t216\t.\t-20",
      "deleted\tchr1\t264\t295\t220\t220\t.\t-31",
  };
  const auto g1 = [](const std::string& what) { return what + "\tg1\tg1_name"; };
  const std::string t1 = "\tt1\tt1_name\t", t2 = "\tt2\tt2_name\t", t3 = "\tt3\tt3_name\t";
  const std::string none = "\t.\t.\t";
  const std::string expected =
      "edit\trecord\told_start\told_end\tnew_start\tnew_end\tstrand\tnet_change\tfeature_type\t"
      "feature_start\tfeature_end\tgene_id\tgene_name\ttranscript_id\ttranscript_name\teffect\n" +
      edits[0] + "\t" + g1("gene\t11\t100") + none + "substituted\n" +  //
      edits[0] + "\t" + g1("transcript\t11\t100") + t1 + "substituted\n" + edits[0] + "\t" +
      g1("exon\t11\t40") + t1 + "substituted\n" + edits[0] + "\t" + g1("CDS\t11\t40") + t1 +
      "substituted\n" + edits[1] + "\t" + g1("gene\t11\t100") + none + "edit in an intron\n" +
      edits[1] + "\t" + g1("transcript\t11\t100") + t1 + "edit in an intron\n" + edits[2] + "\t" +
      g1("gene\t11\t100") + none + "contains the edit\n" + edits[2] + "\t" +
      g1("transcript\t11\t100") + t1 + "contains the edit\n" + edits[2] + "\t" +
      g1("exon\t61\t100") + t1 + "contains the edit\n" + edits[2] + "\t" + g1("CDS\t61\t90") + t1 +
      "contains the edit,frameshift\n" + edits[3] + "\t.\t.\t.\t.\t.\t.\t.\tno feature\n" +
      edits[4] + "\tgene\t151\t250\tg2\tg2_name" + none + "contains the edit\n" + edits[4] +
      "\ttranscript\t151\t250\tg2\tg2_name" + t2 + "contains the edit\n" + edits[4] +
      "\texon\t151\t250\tg2\tg2_name" + t2 + "split\n" + edits[5] +
      "\tgene\t151\t250\tg2\tg2_name" + none + "trimmed\n" + edits[5] +
      "\ttranscript\t151\t250\tg2\tg2_name" + t2 + "trimmed\n" + edits[5] +
      "\texon\t151\t250\tg2\tg2_name" + t2 + "trimmed\n" + edits[6] +
      "\tgene\t271\t290\tg3\tg3_name" + none + "deleted\n" + edits[6] +
      "\ttranscript\t271\t290\tg3\tg3_name" + t3 + "deleted\n" + edits[6] +
      "\texon\t271\t290\tg3\tg3_name" + t3 + "deleted\n";
  EXPECT_EQ(read_file(dir.path("report.tsv")), expected);
  // With --partial stretch, the insert into the exon of t2 stretches it, and the lift marks the
  // frameshift as the report does.
  const Outcome stretched = run_fasplice(
      dir, {"-in", "g.fa", "-is", "ins.fa", "-bat", "edits.tsv", "-out", "o.fa", "-ann", "a.gtf",
            "-lift", "o.gtf", "--report", "report.tsv", "-part", "stretch"});
  ASSERT_EQ(stretched.status, 0) << stretched.err;
  const std::string stretched_report = read_file(dir.path("report.tsv"));
  EXPECT_NE(stretched_report.find("\texon\t151\t250\tg2\tg2_name" + t2 + "stretched\n"),
            std::string::npos)
      << stretched_report;
  EXPECT_EQ(stretched_report.find("\tsplit\n"), std::string::npos) << stretched_report;
  EXPECT_NE(read_file(dir.path("o.gtf")).find("\"contains_edit,frameshift\""), std::string::npos);
}

// GFF3 names genes and transcripts through Parent (an exon of two transcripts is in both); an
// edit's line says where it lands in the new record, after the edits before it; a BED line counts
// as one whole feature; without -ann each edit has one line.
TEST(EditReport, FindsGff3GenesByParentReadsBedLinesWholeAndListsEditsAlone) {
  ScratchDir dir;
  write_small_genome(dir);
  dir.write("a.gff3",
            "##gff-version 3\n"
            "chr1\tt\tgene\t11\t100\t.\t+\t.\tID=gA;Name=GeneA\n"
            "chr1\tt\tmRNA\t11\t100\t.\t+\t.\tID=mA;Parent=gA;Name=TxA\n"
            "chr1\tt\tmRNA\t11\t100\t.\t+\t.\tID=mB;Parent=gA;Name=TxB\n"
            "chr1\tt\texon\t11\t40\t.\t+\t.\tParent=mA,mB\n"
            "chr1\tt\tCDS\t21\t40\t.\t+\t0\tID=cA;Parent=mA\n"
            "chr1\tt\texon\t61\t100\t.\t+\t.\tParent=mA\n");
  dir.write("edits.tsv", "chr1\t9\t12\t.\t+\tleft\nchr1\t30\t30\tins\t+\tin_cds\n");
  const std::vector<std::string> run = {"-in",  "g.fa",      "-is",  "ins.fa",
                                        "-bat", "edits.tsv", "-out", "o.fa"};
  std::vector<std::string> with_annotation = run;
  for (const char* argument : {"-ann", "a.gff3", "-lift", "o.gff3", "-fx", "r.tsv"}) {
    with_annotation.push_back(argument);
  }
  Outcome outcome = run_fasplice(dir, with_annotation);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto rows = rows_of(read_file(dir.path("r.tsv")));
  std::vector<std::string> seen;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 16u);
    std::string row = rows[i][0] + " " + rows[i][4] + " " + rows[i][8];
    for (std::size_t column = 11; column < 16; ++column) row += " " + rows[i][column];
    seen.push_back(row);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "left 9 gene gA GeneA . . trimmed",
                      "left 9 mRNA gA GeneA mA TxA trimmed",
                      "left 9 mRNA gA GeneA mB TxB trimmed",
                      "left 9 exon gA GeneA mA TxA trimmed",
                      "in_cds 27 gene gA GeneA . . contains the edit",
                      "in_cds 27 mRNA gA GeneA mA TxA contains the edit",
                      "in_cds 27 mRNA gA GeneA mB TxB contains the edit",
                      "in_cds 27 exon gA GeneA mA TxA split",
                      "in_cds 27 CDS gA GeneA mA TxA split",
                  }));

  // A BED line is lifted whole, stretched over an insert within it.
  dir.write("a.bed", "chr1\t5\t100\tbedA\t0\t+\n");
  std::vector<std::string> with_bed = run;
  for (const char* argument : {"-ann", "a.bed", "-lift", "o.bed", "-fx", "r.tsv"}) {
    with_bed.push_back(argument);
  }
  outcome = run_fasplice(dir, with_bed);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto bed_rows = rows_of(read_file(dir.path("r.tsv")));
  ASSERT_EQ(bed_rows.size(), 3u);
  for (const auto& row : {bed_rows[1], bed_rows[2]}) {
    EXPECT_EQ(row[8] + " " + row[9] + " " + row[10] + " " + row[13] + " " + row[15],
              "BED 5 100 bedA contains the edit");
  }

  std::vector<std::string> without = run;
  for (const char* argument : {"-fx", "r.tsv.gz"}) without.push_back(argument);
  outcome = run_fasplice(dir, without);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_EQ(shell_in(dir, "gzip -dc r.tsv.gz > r2.tsv"), 0);
  const auto plain = rows_of(read_file(dir.path("r2.tsv")));
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[1].front(), "left");
  EXPECT_EQ(plain[1].back(), "no annotation");
  EXPECT_EQ(plain[2].front(), "in_cds");
  EXPECT_EQ(plain[2].back(), "no annotation");
}

// The genes that each edit touches are those that bedtools finds overlapping it, over many genes
// and edits that remove residues (bedtools reads an insertion point otherwise).
TEST(EditReport, GeneSetsAgreeWithBedtoolsIntersect) {
  if (!have("bedtools")) GTEST_SKIP() << "bedtools is needed";
  ScratchDir dir;
  constexpr int kLength = 20000;
  dir.write("g.fa", ">chr1\n" + in_lines_of_60(residues_of_length(kLength)));
  dir.write("ins.fa", ">ins\nACGTACGTAC\n");
  std::string gtf;
  // Starts and ends on a grid of 10, so that many edits end where a gene starts or start where
  // one ends, and touch it by no residue.
  for (int gene = 0, start = 51; start + 400 < kLength;
       ++gene, start += 150 + (gene * 37) % 30 * 10) {
    const std::string id = std::string("g").append(std::to_string(gene)), t = id + ".t";
    const int end = start + 99 + (gene * 53) % 30 * 10;
    gtf += gtf_line("gene", start, end, id) + gtf_line("transcript", start, end, id, t) +
           gtf_line("exon", start, start + 40, id, t) + gtf_line("exon", end - 30, end, id, t);
  }
  dir.write("a.gtf", gtf);
  std::string table, bed;
  for (int edit = 0, start = 100; start + 200 < kLength;
       ++edit, start += 300 + (edit * 71) % 50 * 10) {
    const int end = start + 10 + (edit * 29) % 12 * 10;
    const std::string name = std::string("e").append(std::to_string(edit));
    table += "chr1\t" + std::to_string(start) + "\t" + std::to_string(end) + "\t" +
             (edit % 3 == 0 ? "ins" : ".") + "\t+\t" + name + "\n";
    bed += "chr1\t" + std::to_string(start) + "\t" + std::to_string(end) + "\t" + name + "\n";
  }
  dir.write("edits.tsv", table);
  dir.write("edits.bed", bed);
  const Outcome outcome =
      run_fasplice(dir, {"-in", "g.fa", "-is", "ins.fa", "-bat", "edits.tsv", "-out", "o.fa",
                         "-ann", "a.gtf", "-lift", "o.gtf", "-fx", "r.tsv"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::set<std::pair<std::string, std::string>> reported, intersected;
  std::set<std::string> without_feature;
  for (const auto& row : rows_of(read_file(dir.path("r.tsv")))) {
    if (row[0] == "edit") continue;
    if (row.back() == "no feature") {
      without_feature.insert(row[0]);
    } else {
      reported.insert({row[0], row[11]});
    }
  }
  ASSERT_EQ(shell_in(dir, "bedtools intersect -a edits.bed -b a.gtf -wa -wb > both.txt"), 0);
  std::istringstream lines(read_file(dir.path("both.txt")));
  for (std::string line; std::getline(lines, line);) {
    const auto columns = rows_of(line).front();
    const std::string attributes = columns.back();
    const auto quote = attributes.find('"');
    intersected.insert(
        {columns[3], attributes.substr(quote + 1, attributes.find('"', quote + 1) - quote - 1)});
  }
  EXPECT_GT(intersected.size(), 10u);
  EXPECT_FALSE(without_feature.empty());
  EXPECT_EQ(reported, intersected);
  for (const auto& [edit, gene] : intersected) EXPECT_FALSE(without_feature.contains(edit));
}

// Every entry of the folder but the program's captured output: its content and modification time.
std::map<std::string, std::pair<std::string, std::int64_t>> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::pair<std::string, std::int64_t>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.folder())) {
    const std::string name = entry.path().filename().string();
    if (name == ".stdout" || name == ".stderr") continue;
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    entries[name] = {read_file(entry.path().string()),
                     info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
  }
  return entries;
}

// A dry run writes nothing but the report: outputs that stand keep their content and time, no
// other file appears; without -fx it says on standard error what the run would write.
TEST(DryRun, LeavesEveryOutputPathAsItWas) {
  ScratchDir dir;
  write_small_genome(dir);
  dir.write("a.gtf", small_gtf());
  const std::vector<std::string> run = {
      "-in",  "g.fa", "-is",    "ins.fa",  "-rec", "chr1",  "-start", "44",    "-end", "50",
      "-out", "o.fa", "-chain", "o.chain", "-ann", "a.gtf", "-lift",  "o.gtf", "-wi"};
  // A real run first: its outputs and the inputs' indexes stand.
  Outcome outcome = run_fasplice(dir, run);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_TRUE(ScratchDir::exists(dir.path("o.fa.fai")));
  const auto before = snapshot(dir);
  std::vector<std::string> dry = run;
  dry.insert(dry.end(), {"-start", "10", "--dry-run"});
  outcome = run_fasplice(dir, dry);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_NE(outcome.err.find("dry run: nothing written; 'o.fa' would hold 1 records"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("40 residues removed, 8 put in"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("record 'chr1': 300 residues, 268 after the edits"), std::string::npos)
      << outcome.err;

  dry.insert(dry.end(), {"-fx", "r.tsv"});
  outcome = run_fasplice(dir, dry);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  auto after = snapshot(dir);
  ASSERT_TRUE(after.contains("r.tsv"));
  EXPECT_NE(after["r.tsv"].first.find("\ttranscript\t11\t100\tg1\tg1_name\tt1\tt1_name\t"
                                      "trimmed\n"),
            std::string::npos)
      << after["r.tsv"].first;
  after.erase("r.tsv");
  EXPECT_EQ(after, before);
}

// A dry run fails where the real run fails, with its message and status, and touches nothing.
TEST(DryRun, FailsAsTheRealRunFails) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"an insert the table names that the insert file lacks", {"-bat", "bad.tsv", "-out", "o.fa"}},
      {"a record the input lacks", {"-rec", "chrX", "-start", "1", "-end", "2", "-out", "o.fa"}},
      {"an output over an input", {"-start", "1", "-end", "2", "-out", "o.fa", "-chain", "g.fa"}},
      {"two outputs on one file", {"-start", "1", "-end", "2", "-out", "o.fa", "-fx", "o.fa"}},
      {"a report over an input", {"-start", "1", "-end", "2", "-out", "o.fa", "-fx", "ins.fa"}},
      {"a malformed annotation line",
       {"-start", "1", "-end", "2", "-out", "o.fa", "-ann", "bad.gtf", "-lift", "o.gtf"}},
      {"a malformed annotation line, with a report",
       {"-start", "1", "-end", "2", "-out", "o.fa", "-ann", "bad.gtf", "-lift", "o.gtf", "-fx",
        "r.tsv"}},
      {"no index beside a stream", {"-start", "1", "-end", "2", "-out", "/dev/stdout", "-wi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_small_genome(dir);
    dir.write("a.gtf", small_gtf());
    dir.write("bad.tsv", "chr1\t5\t10\tnope\t+\tx\n");
    dir.write("bad.gtf", small_gtf() + "chr1\tt\texon\t20\tx\t.\t+\t.\tgene_id \"g9\";\n");
    std::vector<std::string> arguments = {"-in", "g.fa", "-is", "ins.fa"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome real = run_fasplice(dir, arguments);
    EXPECT_EQ(real.status, 1);
    const auto before = snapshot(dir);
    arguments.push_back("-dry");
    const Outcome dry = run_fasplice(dir, arguments);
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(snapshot(dir), before);
  }
}

}  // namespace
}  // namespace fasplice
