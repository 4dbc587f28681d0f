// A table of edits on a genome of several records checked against the field's tools: bcftools
// consensus -c applies the equivalent VCF and must write the same FASTA file and chains that
// align the same residues; gffread extracts the same transcripts from the new genome with the
// lifted annotation as from the old ones, for every transcript clear of the edits; samtools faidx
// finds every unedited record's residues unchanged.
// Each check is skipped, saying why, where its tool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/chain_pairs.h"
#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::aligned_pairs;
using testing_support::have;
using testing_support::in_lines_of_60;
using testing_support::Record;
using testing_support::records_of;
using testing_support::reverse_complement;
using testing_support::run_fasplice;
using testing_support::ScratchDir;

struct Edit {
  std::string record;
  std::size_t start, end;
  std::string insert;  // a record of the insert file, or "." for none
  bool minus;
};

TEST(GenomeTools, TableOfEditsAgreesWithBcftoolsConsensusAndSamtools) {
  if (!have("bcftools") || !have("bgzip")) {
    GTEST_SKIP() << "bcftools or bgzip is not installed (Debian packages bcftools, tabix)";
  }
  std::mt19937 random(18);
  const auto residues_of = [&](std::size_t length) {
    std::string residues(length, 'A');
    for (char& c : residues) c = "ACGT"[random() % 4];
    return residues;
  };
  const std::vector<Record> genome{{"chr1", residues_of(700)},
                                   {"chr2", residues_of(130)},
                                   {"chr3", residues_of(400)},
                                   {"chrM", residues_of(250)}};
  const std::vector<Record> inserts{{"gfp", residues_of(37)}, {"loxP", residues_of(34)}};
  // In genome order, as a VCF must be; an edit at each end of a record among them.
  const std::vector<Edit> edits{{"chr1", 0, 3, ".", false},        {"chr1", 100, 160, "gfp", false},
                                {"chr1", 400, 400, "loxP", true},  {"chr3", 200, 201, "gfp", true},
                                {"chr3", 400, 400, "loxP", false}, {"chrM", 17, 90, ".", false}};

  ScratchDir dir;
  std::string fasta, insert_fasta, table;
  std::string vcf = "##fileformat=VCFv4.2\n";
  for (const Record& record : genome) {
    fasta += ">" + record.name + "\n" + in_lines_of_60(record.residues);
    vcf +=
        "##contig=<ID=" + record.name + ",length=" + std::to_string(record.residues.size()) + ">\n";
  }
  for (const Record& record : inserts) {
    insert_fasta += ">" + record.name + "\n" + in_lines_of_60(record.residues);
  }
  vcf += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  for (const Edit& edit : edits) {
    table += edit.record + "\t" + std::to_string(edit.start) + "\t" + std::to_string(edit.end) +
             "\t" + edit.insert + "\t" + (edit.minus ? "-" : "+") + "\n";
    const std::string& old = std::find_if(genome.begin(), genome.end(), [&](const Record& r) {
                               return r.name == edit.record;
                             })->residues;
    std::string put;
    for (const Record& record : inserts) {
      if (record.name == edit.insert) put = record.residues;
    }
    if (edit.minus) put = reverse_complement(put);
    const std::string removed = old.substr(edit.start, edit.end - edit.start);
    // VCF anchors an edit on the residue before it, or after it at the record's start.
    const bool at_start = edit.start == 0;
    const std::string anchor = old.substr(at_start ? edit.end : edit.start - 1, 1);
    vcf += edit.record + "\t" + std::to_string(at_start ? 1 : edit.start) + "\t.\t" +
           (at_start ? removed + anchor : anchor + removed) + "\t" +
           (at_start ? put + anchor : anchor + put) + "\t.\tPASS\t.\n";
  }
  // Two-exon transcripts on every record, some across an edit; those clear of every edit must
  // come out of gffread the same from the old genome and from the new one.
  std::string gtf;
  std::set<std::string> clear_of_edits;
  for (const Record& record : genome) {
    for (std::size_t start = 10, n = 0; start + 60 < record.residues.size(); start += 45, ++n) {
      const std::string id = record.name + ".t" + std::to_string(n);
      const std::size_t end = start + 60;  // exons [start, start + 20) and [start + 40, end)
      const char strand = n % 2 == 0 ? '+' : '-';
      const std::string columns = record.name + "\tsrc\t";
      const std::string tail = std::string("\t.\t") + strand + "\t.\tgene_id \"" + id +
                               "g\"; transcript_id \"" + id + "\";\n";
      gtf +=
          columns + "transcript\t" + std::to_string(start + 1) + "\t" + std::to_string(end) + tail;
      gtf +=
          columns + "exon\t" + std::to_string(start + 1) + "\t" + std::to_string(start + 20) + tail;
      gtf += columns + "exon\t" + std::to_string(start + 41) + "\t" + std::to_string(end) + tail;
      const bool clear = std::none_of(edits.begin(), edits.end(),
                                      [&](const Edit& edit) {
                                        return edit.record == record.name && edit.start < end &&
                                               edit.end > start &&
                                               !(edit.start == edit.end &&
                                                 (edit.start == start || edit.start == end));
                                      }) &&
                         std::none_of(edits.begin(), edits.end(), [&](const Edit& edit) {
                           return edit.record == record.name && edit.start == edit.end &&
                                  edit.start > start && edit.start < end;
                         });
      if (clear) clear_of_edits.insert(id);
    }
  }
  dir.write("old.gtf", gtf);
  dir.write("old.fa", fasta);
  dir.write("inserts.fa", insert_fasta);
  dir.write("edits.tsv", table);
  dir.write("edits.vcf", vcf);

  const auto outcome =
      run_fasplice(dir, {"-in", "old.fa", "-is", "inserts.fa", "-bat", "edits.tsv", "-out",
                         "new.fa", "-chain", "new.chain", "-ann", "old.gtf", "-lift", "new.gtf"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string command = "cd '" + dir.path("") +
                              "' && bgzip -f edits.vcf && bcftools index -f edits.vcf.gz && "
                              "bcftools consensus -f old.fa -c bcftools.chain edits.vcf.gz "
                              "> bcftools.fa 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ScratchDir::read(dir.path("new.fa")), ScratchDir::read(dir.path("bcftools.fa")));

  // The same residues align, but for the anchor that bcftools counts into an edit at a record's
  // start: there, ours aligns the residue after the removed ones with itself.
  auto expected = aligned_pairs(ScratchDir::read(dir.path("bcftools.chain")));
  expected["chr1"].insert({3, 0});
  EXPECT_EQ(aligned_pairs(ScratchDir::read(dir.path("new.chain"))), expected);

  if (have("gffread")) {
    const std::string extract = "cd '" + dir.path("") +
                                "' && gffread -w old_tx.fa -g old.fa old.gtf && gffread -w "
                                "new_tx.fa -g new.fa new.gtf";
    ASSERT_EQ(std::system(extract.c_str()), 0) << extract;
    const auto old_tx = records_of(ScratchDir::read(dir.path("old_tx.fa")));
    const auto new_tx = records_of(ScratchDir::read(dir.path("new_tx.fa")));
    ASSERT_GT(clear_of_edits.size(), 15u);
    for (const std::string& id : clear_of_edits) {
      ASSERT_TRUE(old_tx.contains(id) && new_tx.contains(id)) << id;
      EXPECT_EQ(old_tx.at(id), new_tx.at(id)) << id;
    }
  }

  if (have("samtools")) {
    for (const char* name : {"chr2"}) {
      const std::string fetch = "cd '" + dir.path("") + "' && samtools faidx new.fa " + name +
                                " > fetched.fa && samtools faidx old.fa " + name + " > old_" +
                                name + ".fa";
      ASSERT_EQ(std::system(fetch.c_str()), 0);
      EXPECT_EQ(ScratchDir::read(dir.path("fetched.fa")),
                ScratchDir::read(dir.path(std::string("old_") + name + ".fa")));
    }
  }
}

}  // namespace
}  // namespace fasplice
