// --partial drop, checked with the field's readers: on a genome of two records with genes of two
// transcripts each, one edit (--record) and a table of edits (--batch) lift a GTF and a GFF3
// annotation. gffread must read the lifted annotation and extract every transcript that no edit
// cuts with the same residues as from the old genome, and none that an edit cuts (so no
// transcript lost or shortened an exon); a gene stays exactly when one of its transcripts does;
// `gt gff3validator` must accept the lifted GFF3 (no Parent left dangling).
// Each check with a tool is skipped, saying why, where the tool is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::have;
using testing_support::records_of;
using testing_support::run_fasplice;
using testing_support::ScratchDir;

struct ExonRange {
  std::size_t start, end;  // [start, end) from 0
};

struct GeneModel {
  std::string record, id, gene;
  char strand;
  std::vector<ExonRange> exons;
};

struct CutEdit {
  std::string record;
  std::size_t start, end;
};

// An edit cuts an exon when it removes residues of it or an insertion falls strictly inside it.
bool cuts(const CutEdit& edit, const ExonRange& exon) {
  if (edit.start == edit.end) return exon.start < edit.start && edit.start < exon.end;
  return edit.start < exon.end && edit.end > exon.start;
}

// The IDs of the gene lines of a lifted GTF (gene_id) or GFF3 (ID).
std::set<std::string> gene_ids(const std::string& annotation, bool gff3) {
  std::set<std::string> genes;
  std::istringstream in(annotation);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\tgene\t") == std::string::npos) continue;
    const std::string key = gff3 ? "ID=" : "gene_id \"";
    const std::size_t from = line.find(key) + key.size();
    genes.insert(line.substr(from, line.find_first_of(";\"", from) - from));
  }
  return genes;
}

std::string gtf_of(const std::vector<GeneModel>& transcripts) {
  std::string gtf;
  const auto line = [&](const GeneModel& t, const char* type, ExonRange range,
                        bool with_transcript) {
    gtf += t.record + "\tsrc\t" + type + "\t" + std::to_string(range.start + 1) + "\t" +
           std::to_string(range.end) + "\t.\t" + t.strand + "\t.\tgene_id \"" + t.gene + "\";";
    if (with_transcript) gtf += " transcript_id \"" + t.id + "\";";
    gtf += "\n";
  };
  for (std::size_t i = 0; i < transcripts.size(); i += 2) {
    const GeneModel &a = transcripts[i], &b = transcripts[i + 1];
    line(a, "gene", {a.exons.front().start, b.exons.back().end}, false);
    for (const GeneModel* t : {&a, &b}) {
      line(*t, "transcript", {t->exons.front().start, t->exons.back().end}, true);
      for (ExonRange exon : t->exons) line(*t, "exon", exon, true);
    }
  }
  return gtf;
}

std::string gff3_of(const std::vector<GeneModel>& transcripts) {
  std::string gff3 = "##gff-version 3\n";
  const auto line = [&](const GeneModel& t, const char* type, ExonRange range,
                        const std::string& attributes) {
    gff3 += t.record + "\tsrc\t" + type + "\t" + std::to_string(range.start + 1) + "\t" +
            std::to_string(range.end) + "\t.\t" + t.strand + "\t.\t" + attributes + "\n";
  };
  for (std::size_t i = 0; i < transcripts.size(); i += 2) {
    const GeneModel &a = transcripts[i], &b = transcripts[i + 1];
    line(a, "gene", {a.exons.front().start, b.exons.back().end}, "ID=" + a.gene);
    for (const GeneModel* t : {&a, &b}) {
      line(*t, "mRNA", {t->exons.front().start, t->exons.back().end},
           "ID=" + t->id + ";Parent=" + t->gene);
      for (ExonRange exon : t->exons) line(*t, "exon", exon, "Parent=" + t->id);
    }
  }
  return gff3;
}

TEST(PartialDropTools, NoLiftedTranscriptLosesAnExonAndReadersAcceptTheResult) {
  if (!have("gffread")) GTEST_SKIP() << "gffread is not installed (Debian package gffread)";
  std::mt19937 random(7);
  const auto residues_of = [&](std::size_t length) {
    std::string residues(length, 'A');
    for (char& c : residues) c = "ACGT"[random() % 4];
    return residues;
  };
  const std::map<std::string, std::string> genome{{"chr1", residues_of(900)},
                                                  {"chr2", residues_of(600)}};
  // A gene every 150 residues from 10: transcript A with exons [g, g+20) and [g+40, g+60),
  // transcript B with exons [g, g+20) and [g+80, g+100), so [g+20, g+40) is an intron of both,
  // [g+40, g+60) an exon of A in an intron of B.
  std::vector<GeneModel> transcripts;
  for (const auto& [name, residues] : genome) {
    for (std::size_t g = 10, n = 0; g + 100 <= residues.size(); g += 150, ++n) {
      const std::string gene = name + ".g" + std::to_string(n);
      const char strand = n % 2 == 0 ? '+' : '-';
      transcripts.push_back({name, gene + ".a", gene, strand, {{g, g + 20}, {g + 40, g + 60}}});
      transcripts.push_back({name, gene + ".b", gene, strand, {{g, g + 20}, {g + 80, g + 100}}});
    }
  }

  ScratchDir dir;
  std::string fasta;
  for (const auto& [name, residues] : genome) {
    fasta += ">" + name + "\n";
    for (std::size_t at = 0; at < residues.size(); at += 60) {
      fasta += residues.substr(at, 60) + "\n";
    }
  }
  dir.write("old.fa", fasta);
  dir.write("insert.fa", ">ins\nACGTACGTACGT\n");
  dir.write("old.gtf", gtf_of(transcripts));
  dir.write("old.gff3", gff3_of(transcripts));
  // The table: exon [10, 30) of chr1.g0's both transcripts cut; an insertion inside chr1.g1.a's
  // second exon; a replacement in an intron of chr1.g2.b; an insertion at the end of an exon of
  // chr1.g3; chr2.g1.a removed whole with the first exon of chr2.g1.b; an insertion at the start
  // of chr2.g3.b's second exon.
  const std::vector<CutEdit> table{{"chr1", 15, 18},   {"chr1", 205, 205}, {"chr1", 375, 385},
                                   {"chr1", 480, 480}, {"chr2", 150, 270}, {"chr2", 540, 540}};
  dir.write("edits.tsv",
            "chr1\t15\t18\t.\nchr1\t205\t205\tins\nchr1\t375\t385\tins\n"
            "chr1\t480\t480\tins\t-\nchr2\t150\t270\t.\nchr2\t540\t540\tins\t-\n");
  ASSERT_EQ(std::system(
                ("cd '" + dir.path("") + "' && gffread -w old_tx.fa -g old.fa old.gtf 2>/dev/null")
                    .c_str()),
            0);
  const auto old_tx = records_of(ScratchDir::read(dir.path("old_tx.fa")));
  ASSERT_EQ(old_tx.size(), transcripts.size());

  const struct {
    const char* name;
    std::vector<std::string> edit_arguments;
    std::vector<CutEdit> edits;
  } runs[] = {
      {"one edit", {"-rec", "chr1", "-start", "45", "-end", "205"}, {{"chr1", 45, 205}}},
      {"a table of edits", {"-bat", "edits.tsv"}, table},
  };
  for (const auto& run : runs) {
    for (const std::string format : {"gtf", "gff3"}) {
      SCOPED_TRACE(std::string(run.name) + ", " + format);
      const bool gff3 = format == "gff3";
      std::vector<std::string> arguments{"-in",   "old.fa",        "-is",   "insert.fa",
                                         "-out",  "new.fa",        "-ann",  "old." + format,
                                         "-lift", "new." + format, "-part", "drop"};
      arguments.insert(arguments.end(), run.edit_arguments.begin(), run.edit_arguments.end());
      const auto outcome = run_fasplice(dir, arguments);
      ASSERT_EQ(outcome.status, 0) << outcome.err;

      std::set<std::string> cut, genes_left;
      for (const GeneModel& t : transcripts) {
        bool hit = false;
        for (const CutEdit& edit : run.edits) {
          for (ExonRange exon : t.exons) hit = hit || (edit.record == t.record && cuts(edit, exon));
        }
        if (hit) {
          cut.insert(t.id);
        } else {
          genes_left.insert(t.gene);
        }
      }
      ASSERT_GE(cut.size(), 3u);

      const std::string extract = "cd '" + dir.path("") +
                                  "' && rm -f new.fa.fai && gffread -w new_tx.fa -g new.fa new." +
                                  format + " 2>/dev/null";
      ASSERT_EQ(std::system(extract.c_str()), 0) << extract;
      const auto new_tx = records_of(ScratchDir::read(dir.path("new_tx.fa")));
      for (const GeneModel& t : transcripts) {
        if (cut.contains(t.id)) {
          EXPECT_FALSE(new_tx.contains(t.id)) << t.id << " is cut but was lifted";
          EXPECT_NE(ScratchDir::read(dir.path("new." + format + ".unmapped")).find(t.id),
                    std::string::npos)
              << t.id;
        } else {
          ASSERT_TRUE(new_tx.contains(t.id)) << t.id;
          EXPECT_EQ(new_tx.at(t.id), old_tx.at(t.id)) << t.id;
        }
      }
      EXPECT_EQ(new_tx.size(), transcripts.size() - cut.size());
      EXPECT_EQ(gene_ids(ScratchDir::read(dir.path("new." + format)), gff3), genes_left);

      if (gff3 && have("gt")) {
        const std::string validate =
            "cd '" + dir.path("") + "' && gt gff3validator new.gff3 >/dev/null 2>&1";
        EXPECT_EQ(std::system(validate.c_str()), 0) << validate;
      }
    }
  }
}

}  // namespace
}  // namespace fasplice
