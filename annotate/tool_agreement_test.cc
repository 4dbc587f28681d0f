// The lifted annotation read by the field's tools: gt gff3validator accepts lifted GFF3, and
// gffread and bedtools extract the same residues from the new genome with the lifted annotation
// as from the old genome with the old one, for every transcript and interval clear of the edit;
// added features extract as the insert's residues. Each check is skipped, saying why, where its
// tool is not installed (Debian packages genometools, gffread, bedtools).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/lift_fixture.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Exon {
  std::uint64_t start, end;  // from 0, half-open
};

struct Transcript {
  std::string name;
  char strand;
  std::vector<Exon> exons;
  bool clear_of_edit;  // every exon ends at or before the cut or starts at or after its end
};

constexpr std::uint64_t kOldLength = 3000, kCutStart = 1000, kCutEnd = 1300;

// Genes around an edit that replaces [1000, 1300) of chr1 by 120 residues.
const std::vector<Transcript>& transcripts() {
  static const std::vector<Transcript> all = {
      {"t1", '+', {{100, 200}, {300, 450}, {600, 700}}, true},
      {"t2", '+', {{900, 1050}, {1100, 1200}, {1400, 1500}}, false},  // trimmed, removed, shifted
      {"t3", '-', {{1600, 1700}, {2000, 2400}}, true},
      {"t4", '+', {{2500, 2900}}, true},
      {"t5", '-', {{800, 900}, {1500, 1600}}, true},  // the edit lies in an intron
      {"t6", '+', {{950, 1400}}, false},              // an exon split around the insert
  };
  return all;
}

std::string residue_lines(const std::string& residues) {
  std::string lines;
  for (std::size_t at = 0; at < residues.size(); at += 60) lines += residues.substr(at, 60) + "\n";
  return lines;
}

// Coding phases along the transcript, from its 5' end.
std::vector<int> phases_of(const Transcript& transcript) {
  std::vector<int> phases(transcript.exons.size());
  std::uint64_t coded = 0;
  for (std::size_t k = 0; k < transcript.exons.size(); ++k) {
    const std::size_t i = transcript.strand == '+' ? k : transcript.exons.size() - 1 - k;
    phases[i] = static_cast<int>((3 - coded % 3) % 3);
    coded += transcript.exons[i].end - transcript.exons[i].start;
  }
  return phases;
}

std::string gff3_annotation() {
  std::string text =
      "##gff-version 3\n##sequence-region chr1 1 " + std::to_string(kOldLength) + "\n";
  for (const Transcript& t : transcripts()) {
    const std::string span = std::to_string(t.exons.front().start + 1) + "\t" +
                             std::to_string(t.exons.back().end) + "\t.\t" + t.strand + "\t.\t";
    text += "chr1\ttest\tgene\t" + span + "ID=g" + t.name + "\n";
    text += "chr1\ttest\tmRNA\t" + span + "ID=" + t.name + ";Parent=g" + t.name + "\n";
    const std::vector<int> phases = phases_of(t);
    for (std::size_t i = 0; i < t.exons.size(); ++i) {
      const std::string where = std::to_string(t.exons[i].start + 1) + "\t" +
                                std::to_string(t.exons[i].end) + "\t.\t" + t.strand + "\t";
      text += "chr1\ttest\texon\t" + where + ".\tID=" + t.name + ".e" + std::to_string(i) +
              ";Parent=" + t.name + "\n";
      text += "chr1\ttest\tCDS\t" + where + std::to_string(phases[i]) + "\tID=" + t.name +
              ".cds;Parent=" + t.name + "\n";
    }
    text += "###\n";
  }
  return text;
}

std::string gtf_annotation() {
  std::string text;
  for (const Transcript& t : transcripts()) {
    const std::string ids = "gene_id \"g" + t.name + "\"; transcript_id \"" + t.name + "\";";
    text += "chr1\ttest\ttranscript\t" + std::to_string(t.exons.front().start + 1) + "\t" +
            std::to_string(t.exons.back().end) + "\t.\t" + t.strand + "\t.\t" + ids + "\n";
    for (const Exon& exon : t.exons) {
      text += "chr1\ttest\texon\t" + std::to_string(exon.start + 1) + "\t" +
              std::to_string(exon.end) + "\t.\t" + t.strand + "\t.\t" + ids + "\n";
    }
  }
  return text;
}

std::string bed_annotation() {
  std::string text;
  for (const Transcript& t : transcripts()) {
    std::string sizes, starts;
    for (const Exon& exon : t.exons) {
      sizes += std::to_string(exon.end - exon.start) + ",";
      starts += std::to_string(exon.start - t.exons.front().start) + ",";
    }
    const std::string from = std::to_string(t.exons.front().start);
    const std::string to = std::to_string(t.exons.back().end);
    text += "chr1\t" + from + "\t" + to + "\t" + t.name + "\t0\t" + t.strand + "\t" + from + "\t" +
            to + "\t0\t" + std::to_string(t.exons.size()) + "\t" + sizes + "\t" + starts + "\n";
  }
  return text;
}

// "name\tresidues" lines as a map.
std::map<std::string, std::string> named_sequences(const std::string& text, bool fasta) {
  std::map<std::string, std::string> sequences;
  std::istringstream in(text);
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (fasta && line.starts_with('>')) {
      name = line.substr(1, line.find_first_of(" \t") - 1);
    } else if (fasta) {
      sequences[name] += line;
    } else {
      sequences[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    }
  }
  return sequences;
}

class ToolAgreementTest : public testing_support::LiftFixture {
 protected:
  void SetUp() override {
    std::mt19937 random(7);
    std::string& old_residues = old_residues_;
    for (std::uint64_t i = 0; i < kOldLength; ++i) old_residues += "ACGT"[random() % 4];
    for (int i = 0; i < 120; ++i) insert_ += "ACGT"[random() % 4];
    const std::string new_residues =
        old_residues.substr(0, kCutStart) + insert_ + old_residues.substr(kCutEnd);
    scratch_.write("old.fa", ">chr1\n" + residue_lines(old_residues));
    scratch_.write("new.fa", ">chr1\n" + residue_lines(new_residues));
  }

  // Lifts `annotation` (plus `added`) and writes the lifted text to `name`.
  std::string lift_to(const std::string& name, const std::string& annotation,
                      const std::string& added = "") {
    const Lifted lifted = lift_text(edit_, annotation, added);
    scratch_.write(name, lifted.lifted);
    return path(name);
  }

  std::string run(const std::string& command) {
    const std::string full = "cd '" + folder_ + "' && " + command + " > tool.out 2> tool.err";
    const int status = std::system(full.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << scratch_.read(path("tool.err"));
    return scratch_.read(path("tool.out"));
  }

  const EditPlan edit_ =
      testing_support::repeated_splice_plan("chr1", kOldLength, kCutStart, kCutEnd, 120);
  std::string old_residues_;
  std::string insert_;
};

TEST_F(ToolAgreementTest, GenometoolsAcceptsLiftedGff3) {
  if (!have("gt")) GTEST_SKIP() << "gt is not installed (Debian package genometools)";
  scratch_.write("old.gff3", gff3_annotation());
  run("gt gff3validator old.gff3");
  lift_to("new.gff3", gff3_annotation(),
          "##gff-version 3\nins\tins\tgene\t1\t120\t.\t+\t.\tID=gfp\n"
          "ins\tins\tmRNA\t1\t120\t.\t+\t.\tID=gfp.t;Parent=gfp\n"
          "ins\tins\texon\t1\t120\t.\t+\t.\tParent=gfp.t\n");
  run("gt gff3validator new.gff3");
}

TEST_F(ToolAgreementTest, GffreadTranscriptsAgreeWhereClearOfTheEdit) {
  if (!have("gffread")) GTEST_SKIP() << "gffread is not installed (Debian package gffread)";
  struct Format {
    const char* name;
    std::string annotation;
  };
  for (const Format& format :
       {Format{"gff3", gff3_annotation()}, Format{"gtf", gtf_annotation()}}) {
    SCOPED_TRACE(format.name);
    const std::string old_name = std::string("old.") + format.name;
    scratch_.write(old_name, format.annotation);
    lift_to(std::string("new.") + format.name, format.annotation);
    run(std::string("gffread -w old_tx.fa -g old.fa ") + old_name);
    run(std::string("gffread -w new_tx.fa -g new.fa new.") + format.name);
    auto old_transcripts = named_sequences(scratch_.read(path("old_tx.fa")), true);
    auto new_transcripts = named_sequences(scratch_.read(path("new_tx.fa")), true);
    for (const Transcript& t : transcripts()) {
      SCOPED_TRACE(t.name);
      ASSERT_TRUE(old_transcripts.contains(t.name));
      if (t.clear_of_edit) {
        EXPECT_EQ(new_transcripts[t.name], old_transcripts[t.name]);
      }
    }
  }
}

// Substitutions keep every position: gffread reads each transcript of the lifted annotation on
// the new genome as the old transcript with the substituted residues in it.
TEST_F(ToolAgreementTest, GffreadTranscriptsOverSubstitutionsCarryThem) {
  if (!have("gffread")) GTEST_SKIP() << "gffread is not installed (Debian package gffread)";
  // In exons of t1 (two), t2, t3 (minus strand) and t6; none in t4 or t5.
  const std::vector<Exon> substituted = {
      {150, 151}, {320, 323}, {1120, 1121}, {1650, 1652}, {1390, 1392}};
  std::vector<RecordEdit> edits;
  std::string new_residues = old_residues_;
  for (const Exon& range : substituted) {
    edits.push_back(testing_support::edit_of(range.start, range.end, range.end - range.start));
    for (std::uint64_t at = range.start; at < range.end; ++at) {
      new_residues[at] = new_residues[at] == 'A' ? 'C' : 'A';
    }
  }
  std::sort(edits.begin(), edits.end(),
            [](const RecordEdit& x, const RecordEdit& y) { return x.cut_start < y.cut_start; });
  const EditPlan plan = testing_support::plan_of({{"chr1", kOldLength}}, {{"chr1", edits}});
  scratch_.write("substituted.fa", ">chr1\n" + residue_lines(new_residues));
  for (const std::string format : {"gff3", "gtf"}) {
    SCOPED_TRACE(format);
    const std::string annotation = format == "gff3" ? gff3_annotation() : gtf_annotation();
    scratch_.write("old." + format, annotation);
    scratch_.write("new." + format, lift_text(plan, annotation).lifted);
    run("gffread -w old_tx.fa -g old.fa old." + format);
    run("gffread -w applied_tx.fa -g substituted.fa old." + format);
    run("gffread -w new_tx.fa -g substituted.fa new." + format);
    const auto old_transcripts = named_sequences(scratch_.read(path("old_tx.fa")), true);
    const auto applied = named_sequences(scratch_.read(path("applied_tx.fa")), true);
    const auto new_transcripts = named_sequences(scratch_.read(path("new_tx.fa")), true);
    EXPECT_EQ(new_transcripts, applied);
    for (const char* name : {"t1", "t2", "t3", "t6"}) {
      EXPECT_NE(new_transcripts.at(name), old_transcripts.at(name)) << name;
    }
    for (const char* name : {"t4", "t5"}) {
      EXPECT_EQ(new_transcripts.at(name), old_transcripts.at(name)) << name;
    }
  }
}

// With --partial stretch, a part stays one line over an insertion or replacement inside it:
// gffread reads each transcript of the lifted annotation on the new genome as the old transcript
// with the edits applied (an edit over an exon's end trims it and adds nothing), and the lift
// makes no short intron where the split parts of an exon would stand around a short insert.
TEST_F(ToolAgreementTest, GffreadTranscriptsOverStretchedPartsCarryTheEdits) {
  if (!have("gffread")) GTEST_SKIP() << "gffread is not installed (Debian package gffread)";
  struct Edit {
    std::uint64_t start, end, insert_length;
  };
  const std::vector<Edit> edits = {
      {150, 150, 2},    // inside t1's first exon
      {320, 322, 4},    // inside t1's second exon
      {1000, 1000, 1},  // inside t2's first exon and t6's; in t5's intron
      {1190, 1210, 3},  // over the end of t2's second exon; inside t6's
      {1800, 1800, 4},  // in t3's intron
      {2100, 2110, 2},  // inside t3's second exon (minus strand)
      {2700, 2700, 3},  // inside t4's exon
  };
  std::mt19937 random(11);
  std::vector<std::string> inserts;
  std::vector<RecordEdit> plan_edits;
  std::string new_residues;
  std::uint64_t from = 0;
  for (const Edit& edit : edits) {
    std::string& insert = inserts.emplace_back();
    for (std::uint64_t i = 0; i < edit.insert_length; ++i) insert += "ACGT"[random() % 4];
    new_residues += old_residues_.substr(from, edit.start - from) + insert;
    from = edit.end;
    plan_edits.push_back(testing_support::edit_of(edit.start, edit.end, edit.insert_length));
  }
  new_residues += old_residues_.substr(from);
  scratch_.write("stretched.fa", ">chr1\n" + residue_lines(new_residues));
  // An exon's old residues with the edits applied: an insert only where its edit lies strictly
  // inside the exon.
  const auto edited_exon = [&](const Exon& exon) {
    std::string residues;
    std::uint64_t at = exon.start;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const Edit& edit = edits[i];
      const bool inside = exon.start < edit.start && edit.end < exon.end;
      if (!inside && (edit.start >= exon.end || edit.end <= exon.start)) continue;
      residues += old_residues_.substr(at, std::max(at, edit.start) - at);
      if (inside) residues += inserts[i];
      at = std::min(std::max(at, edit.end), exon.end);
    }
    return residues + old_residues_.substr(at, exon.end - at);
  };
  std::map<std::string, std::string> expected;
  for (const Transcript& t : transcripts()) {
    std::string residues;
    for (const Exon& exon : t.exons) residues += edited_exon(exon);
    if (t.strand == '-') {
      std::reverse(residues.begin(), residues.end());
      for (char& base : residues) base = "TGCA"[std::string("ACGT").find(base)];
    }
    expected[t.name] = residues;
  }
  const EditPlan plan = testing_support::plan_of({{"chr1", kOldLength}}, {{"chr1", plan_edits}});
  for (const std::string format : {"gff3", "gtf"}) {
    SCOPED_TRACE(format);
    AnnotationLift lift = request(plan, format == "gff3" ? gff3_annotation() : gtf_annotation());
    lift.partial = PartialFeatures::kStretch;
    lift.mark_frameshifts = true;
    const std::string lifted = lift_files(lift).lifted;
    scratch_.write("new." + format, lifted);
    run("gffread -w new_tx.fa -g stretched.fa new." + format);
    EXPECT_EQ(named_sequences(scratch_.read(path("new_tx.fa")), true), expected);
    // The exons of each transcript, by start; the old ones are at least 5 residues apart.
    std::map<std::string, std::vector<Exon>> exons;
    std::istringstream lines(lifted);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> columns;
      std::istringstream fields(line);
      for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
      if (columns.size() < 9 || columns[2] != "exon") continue;
      const std::size_t id = columns[8].find(format == "gtf" ? "transcript_id \"" : "Parent=");
      const std::string transcript =
          columns[8].substr(id + (format == "gtf" ? 15 : 7), 2);  // "t1" ... "t6"
      exons[transcript].push_back({std::stoull(columns[3]) - 1, std::stoull(columns[4])});
    }
    EXPECT_EQ(exons.size(), transcripts().size());
    for (auto& [name, parts] : exons) {
      std::sort(parts.begin(), parts.end(),
                [](const Exon& x, const Exon& y) { return x.start < y.start; });
      for (std::size_t i = 1; i < parts.size(); ++i) {
        EXPECT_GE(parts[i].start - parts[i - 1].end, 5u) << name << " exon " << i;
      }
    }
  }
}

TEST_F(ToolAgreementTest, BedtoolsExtractsTheSameResiduesAndTheInsertsFeatures) {
  if (!have("bedtools")) GTEST_SKIP() << "bedtools is not installed (Debian package bedtools)";
  scratch_.write("old.bed", bed_annotation());
  lift_to("new.bed", bed_annotation(),
          "ins\t10\t50\tadded\t0\t+\t10\t50\t0\t1\t40,\t0,\n"
          "ins\t0\t120\tends\t0\t-\t0\t120\t0\t2\t50,50,\t0,70,\n");
  const char* extract = "bedtools getfasta -split -s -nameOnly -tab";
  auto old_sequences =
      named_sequences(run(std::string(extract) + " -fi old.fa -bed old.bed"), false);
  auto new_sequences =
      named_sequences(run(std::string(extract) + " -fi new.fa -bed new.bed"), false);
  for (const Transcript& t : transcripts()) {
    SCOPED_TRACE(t.name);
    const std::string name = t.name + "(" + t.strand + ")";
    ASSERT_TRUE(old_sequences.contains(name));
    if (t.clear_of_edit) {
      EXPECT_EQ(new_sequences[name], old_sequences[name]);
    }
  }
  EXPECT_EQ(new_sequences["added(+)"], insert_.substr(10, 40));
  const std::string ends = insert_.substr(0, 50) + insert_.substr(70);
  std::string reverse_complement;
  for (auto base = ends.rbegin(); base != ends.rend(); ++base) {
    reverse_complement += "TGCA"[std::string("ACGT").find(*base)];
  }
  EXPECT_EQ(new_sequences["ends(-)"], reverse_complement);
  EXPECT_EQ(new_sequences.size(), old_sequences.size() + 2);
}

}  // namespace
}  // namespace fasplice
