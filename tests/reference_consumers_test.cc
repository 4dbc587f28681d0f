// An edited genome and its lifted annotation given to the programs that build and use a
// reference: STAR builds its index with the lifted GTF's junctions and maps reads of an inserted
// cassette and of genes that the edits moved to their new places, spliced ones across the lifted
// introns; featureCounts assigns every read to its own gene; gffread extracts the transcripts;
// gt accepts the lifted GFF3; STAR indexes a genome edited by a VCF's variants with exactly the
// introns of the GTF lifted through them. The reads come from the new genome at places that the
// test works out from the edits on its own, so a wrong lift or a wrong residue shows as a read
// mapped elsewhere. Without these programs the tests skip, saying which is missing; under CI they
// fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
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
using testing_support::Record;
using testing_support::records_of;
using testing_support::reverse_complement;
using testing_support::run_fasplice;
using testing_support::ScratchDir;

struct ExonSpan {
  std::uint64_t first, last;  // 1-based, inclusive, as in GTF
  bool operator==(const ExonSpan&) const = default;
};
void PrintTo(const ExonSpan& exon, std::ostream* out) { *out << exon.first << "-" << exon.last; }

// A gene of one transcript.
struct GeneModel {
  std::string record, gene_id, transcript_id;
  char strand;
  std::vector<ExonSpan> exons;  // ascending
};

struct TableRow {
  std::string record;
  std::uint64_t start, end;  // 0-based slice bounds of the removed residues
  std::string insert;        // a record of the insert file, or "." for a deletion
  char strand;
  std::string name = "";    // the table's name column, left out when empty
  bool new_record = false;  // '.' for start and end: the insert as a record of its own
};

// Where an error-free read of a transcript must map, and the gene it must be counted for.
struct ExpectedRead {
  std::string name, residues, record, cigar, gene_id;
  std::uint64_t position;
  int flag;
};

// What STAR and featureCounts made of a read.
struct ReadOutcome {
  std::string record, cigar, gene_id;  // gene_id empty where featureCounts left it unassigned
  std::uint64_t position = 0;
  int flag = 0, hits = 0;
};

constexpr std::size_t kReadLength = 100;

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The value of a GTF attribute.
std::string attribute(const std::string& attributes, const std::string& key) {
  const std::string opening = key + " \"";
  std::size_t at = attributes.starts_with(opening) ? 0 : attributes.find("; " + opening);
  if (at == std::string::npos) return "";
  at = attributes.find('"', at) + 1;
  return attributes.substr(at, attributes.find('"', at) - at);
}

// The transcript's residues as its mRNA reads them, and the record position of each.
std::pair<std::string, std::vector<std::uint64_t>> spliced(const std::string& record,
                                                           const GeneModel& transcript) {
  std::string residues;
  std::vector<std::uint64_t> positions;
  for (const ExonSpan& exon : transcript.exons) {
    residues += record.substr(exon.first - 1, exon.last - exon.first + 1);
    for (std::uint64_t at = exon.first; at <= exon.last; ++at) positions.push_back(at);
  }
  if (transcript.strand == '-') {
    residues = reverse_complement(residues);
    std::reverse(positions.begin(), positions.end());
  }
  return {residues, positions};
}

// The lines of a gene of one transcript (gene, transcript or mRNA, exons) in GTF and in GFF3.
std::string gtf_lines(const GeneModel& t) {
  const std::string head = t.record + "\tsim\t";
  const std::string tail = std::string("\t.\t") + t.strand + "\t.\tgene_id \"" + t.gene_id +
                           "\"; transcript_id \"" + t.transcript_id + "\"; gene_name \"" +
                           t.gene_id + "\"; transcript_name \"" + t.gene_id +
                           "-201\"; gene_biotype \"protein_coding\";\n";
  const auto span =
      std::to_string(t.exons.front().first) + "\t" + std::to_string(t.exons.back().last);
  std::string lines = head + "gene\t" + span + tail + head + "transcript\t" + span + tail;
  for (const ExonSpan& exon : t.exons) {
    lines += head + "exon\t" + std::to_string(exon.first) + "\t" + std::to_string(exon.last) + tail;
  }
  return lines;
}

std::string gff3_lines(const GeneModel& t) {
  const std::string head = t.record + "\tsim\t";
  const auto span =
      std::to_string(t.exons.front().first) + "\t" + std::to_string(t.exons.back().last);
  const std::string strand = std::string("\t.\t") + t.strand + "\t.\t";
  std::string lines = head + "gene\t" + span + strand + "ID=" + t.gene_id + ";Name=" + t.gene_id +
                      ";biotype=protein_coding\n" + head + "mRNA\t" + span + strand +
                      "ID=" + t.transcript_id + ";Parent=" + t.gene_id + "\n";
  for (std::size_t n = 0; n < t.exons.size(); ++n) {
    lines += head + "exon\t" + std::to_string(t.exons[n].first) + "\t" +
             std::to_string(t.exons[n].last) + strand + "ID=" + t.transcript_id + ".e" +
             std::to_string(n + 1) + ";Parent=" + t.transcript_id + "\n";
  }
  return lines;
}

// A genome of three records with multi-exon genes on both strands, a cassette with a gene of
// two exons, and a table that puts the cassette into chr1 on the minus strand and deletes 10 kb
// of chr2, both between genes. Each test runs fasplice on these and hands the outputs to the
// programs: `lifted_genome` makes the outputs, `index_map_and_count` builds the STAR index, maps
// reads and counts them.
class PeerToolsReadTheLiftedReference : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    for (const char* program : {"STAR", "featureCounts", "gffread", "gt"}) {
      if (!have(program)) missing += std::string(" ") + program;
    }
    if (!missing.empty()) {
      const std::string why = "not installed:" + missing +
                              " (Debian packages rna-star, subread, gffread, genometools; "
                              "scripts/install-dependencies --tests)";
      if (std::getenv("CI") != nullptr) FAIL() << why;
      GTEST_SKIP() << why;
    }

    std::mt19937 random(20);
    const auto random_residues = [&](std::size_t length) {
      std::string residues(length, 'A');
      for (char& c : residues) c = "ACGT"[random() % 4];
      return residues;
    };
    // The last gene of chr1 ends 500 residues before the record's end, so the cassette moves it
    // past the old end: a GFF3 ##sequence-region that kept the old length would fail gt.
    for (const auto& [name, length] : {std::pair<std::string, std::size_t>{"chr1", 1'054'000},
                                       {"chr2", 854'000},
                                       {"chr3", 454'000}}) {
      genome_.push_back({name, random_residues(length)});
      const std::vector<std::uint64_t> exon_lengths{150, 90, 200, 160}, introns{800, 1500, 600};
      for (std::uint64_t n = 0, first = 50'001;; ++n, first += 100'000) {
        GeneModel gene{name,
                       name + "_g" + std::to_string(n),
                       name + "_g" + std::to_string(n) + ".1",
                       n % 2 == 0 ? '+' : '-',
                       {}};
        for (std::size_t e = 0, at = first; e < exon_lengths.size(); ++e) {
          gene.exons.push_back({at, at + exon_lengths[e] - 1});
          if (e < introns.size()) at += exon_lengths[e] + introns[e];
        }
        if (gene.exons.back().last > length) break;
        genes_.push_back(gene);
      }
    }
    inserts_ = {{"reporter", random_residues(1'500)}};
    cassette_gene_ = {"reporter", "reporter", "reporter.1", '+', {{1, 600}, {901, 1'500}}};
    edits_ = {{"chr1", 500'000, 500'000, "reporter", '-'}, {"chr2", 200'000, 210'000, ".", '+'}};

    write_inputs();
  }

  // The genome, the inserts, their annotations and the edits as fasplice's input files.
  void write_inputs() const {
    std::string fasta, gtf, gff3 = "##gff-version 3\n";
    for (const Record& record : genome_) {
      fasta += ">" + record.name + "\n" + in_lines_of_60(record.residues);
      gff3 += "##sequence-region " + record.name + " 1 " + std::to_string(record.residues.size()) +
              "\n";
    }
    for (const GeneModel& gene : genes_) {
      gtf += gtf_lines(gene);
      gff3 += gff3_lines(gene);
    }
    dir_.write("genome.fa", fasta);
    dir_.write("genome.gtf", gtf);
    dir_.write("genome.gff3", gff3);
    std::string inserts;
    for (const Record& insert : inserts_) {
      inserts += ">" + insert.name + "\n" + in_lines_of_60(insert.residues);
    }
    dir_.write("inserts.fa", inserts);
    dir_.write("reporter.gtf", gtf_lines(cassette_gene_));
    dir_.write("reporter.gff3", "##gff-version 3\n" + gff3_lines(cassette_gene_));
    std::string table;
    for (const TableRow& edit : edits_) {
      const std::string place =
          edit.new_record ? ".\t." : std::to_string(edit.start) + "\t" + std::to_string(edit.end);
      table += edit.record + "\t" + place + "\t" + edit.insert + "\t" + edit.strand +
               (edit.name.empty() ? "" : "\t" + edit.name) + "\n";
    }
    dir_.write("edits.tsv", table);
  }

  // Runs fasplice with the table on the genome and `format`'s annotations ("gtf" or "gff3"),
  // with `more` options, into new.fa and new.FORMAT.
  void lifted_genome(const std::string& format, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"--input",
                                       "genome.fa",
                                       "--insert",
                                       "inserts.fa",
                                       "--batch",
                                       "edits.tsv",
                                       "--output",
                                       "new.fa",
                                       "--annotation",
                                       "genome." + format,
                                       "--add-annotation",
                                       "reporter." + format,
                                       "--lifted-annotation",
                                       "new." + format};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const auto outcome = run_fasplice(dir_, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }

  static const std::string& residues_of(const std::vector<Record>& records,
                                        const std::string& name) {
    return std::find_if(records.begin(), records.end(),
                        [&](const Record& record) { return record.name == name; })
        ->residues;
  }
  const std::string& residues_of(const std::string& record) const {
    return residues_of(genome_, record);
  }
  const std::string& insert(const std::string& name) const { return residues_of(inserts_, name); }

  // Where a residue of an unedited stretch of the old genome stands in the new one.
  std::uint64_t moved(const std::string& record, std::uint64_t position) const {
    std::int64_t shift = 0;
    for (const TableRow& edit : edits_) {
      if (edit.record != record || edit.end >= position) continue;
      const std::int64_t inserted =
          edit.insert == "." ? 0 : static_cast<std::int64_t>(insert(edit.insert).size());
      shift += inserted - static_cast<std::int64_t>(edit.end - edit.start);
    }
    return position + shift;
  }

  GeneModel moved(const GeneModel& transcript) const {
    GeneModel result = transcript;
    for (ExonSpan& exon : result.exons) {
      exon = {moved(transcript.record, exon.first), moved(transcript.record, exon.last)};
    }
    return result;
  }

  // A gene of an insert, on the insert's own coordinates, where `edit` puts the insert in.
  GeneModel placed(const GeneModel& gene, const TableRow& edit) const {
    GeneModel result = gene;
    result.record = edit.record;
    result.exons.clear();
    const std::uint64_t length = insert(edit.insert).size();
    for (const ExonSpan& exon : gene.exons) {
      result.exons.push_back(edit.strand == '+'
                                 ? ExonSpan{edit.start + exon.first, edit.start + exon.last}
                                 : ExonSpan{edit.start + length - exon.last + 1,
                                            edit.start + length - exon.first + 1});
    }
    if (edit.strand == '-') {
      std::reverse(result.exons.begin(), result.exons.end());
      result.strand = gene.strand == '+' ? '-' : '+';
    }
    return result;
  }

  // The first gene of the record that starts after the edit's cut: one that the edit moved.
  const GeneModel& first_gene_after(const TableRow& edit) const {
    return *std::find_if(genes_.begin(), genes_.end(), [&](const GeneModel& gene) {
      return gene.record == edit.record && gene.exons.front().first > edit.end;
    });
  }

  // The exons of each transcript in a lifted GTF, by transcript_id.
  std::map<std::string, GeneModel> exons_in(const std::string& gtf_name) const {
    std::map<std::string, GeneModel> transcripts;
    std::istringstream in(ScratchDir::read(dir_.path(gtf_name)));
    for (std::string line; std::getline(in, line);) {
      const auto fields = tab_fields(line);
      if (fields.size() != 9 || fields[2] != "exon") continue;
      GeneModel& t = transcripts[attribute(fields[8], "transcript_id")];
      t.record = fields[0];
      t.strand = fields[6][0];
      t.gene_id = attribute(fields[8], "gene_id");
      t.transcript_id = attribute(fields[8], "transcript_id");
      t.exons.push_back({std::stoull(fields[3]), std::stoull(fields[4])});
    }
    for (auto& [id, t] : transcripts) {
      std::sort(t.exons.begin(), t.exons.end(),
                [](const ExonSpan& a, const ExonSpan& b) { return a.first < b.first; });
    }
    return transcripts;
  }

  // Error-free reads of the mRNA that `transcript` marks on `record`, one every 4 residues,
  // each with where it must map. Reads that would reach fewer than 15 residues into an exon are
  // left out: an aligner may clip so short an overhang instead of splicing it.
  static std::vector<ExpectedRead> reads_of(const std::string& record,
                                            const GeneModel& transcript) {
    const auto [mrna, positions] = spliced(record, transcript);
    std::vector<ExpectedRead> reads;
    for (std::size_t offset = 0; offset + kReadLength <= mrna.size(); offset += 4) {
      std::vector<std::uint64_t> covered(positions.begin() + offset,
                                         positions.begin() + offset + kReadLength);
      std::sort(covered.begin(), covered.end());
      std::string cigar;
      std::size_t block = 1, shortest = kReadLength;
      for (std::size_t i = 1; i <= covered.size(); ++i, ++block) {
        if (i < covered.size() && covered[i] == covered[i - 1] + 1) continue;
        cigar += std::to_string(block) + "M";
        shortest = std::min(shortest, block);
        if (i < covered.size()) cigar += std::to_string(covered[i] - covered[i - 1] - 1) + "N";
        block = 0;
      }
      if (shortest < 15) continue;
      reads.push_back({transcript.transcript_id + ":" + std::to_string(offset),
                       mrna.substr(offset, kReadLength), transcript.record, cigar,
                       transcript.gene_id, covered.front(), transcript.strand == '-' ? 16 : 0});
    }
    return reads;
  }

  // Builds a STAR index of `fasta` with the junctions of `gtf` in `index/`.
  bool star_index(const std::string& fasta, const std::string& gtf) const {
    std::uint64_t genome_length = 0;
    for (const auto& [name, residues] : records_of(ScratchDir::read(dir_.path(fasta)))) {
      genome_length += residues.size();
    }
    // STAR's rule for a small genome: min(14, log2(length) / 2 - 1).
    const int sa_index_bases = std::min(14, static_cast<int>(std::log2(genome_length) / 2 - 1));
    return run_peer(
        "STAR --runMode genomeGenerate --runThreadN 2 --genomeDir index --genomeFastaFiles " +
        fasta + " --sjdbGTFfile " + gtf + " --genomeSAindexNbases " +
        std::to_string(sa_index_bases) + " --outFileNamePrefix index_");
  }

  // Builds the STAR index as above, maps `reads` with STAR, counts them with featureCounts against
  // the same GTF, and returns what became of each read, by name (a read that did not map is
  // absent).
  std::map<std::string, ReadOutcome> index_map_and_count(const std::string& fasta,
                                                         const std::string& gtf,
                                                         const std::vector<ExpectedRead>& reads) {
    std::string fastq;
    for (const ExpectedRead& read : reads) {
      fastq += "@" + read.name + "\n" + read.residues + "\n+\n" +
               std::string(read.residues.size(), 'I') + "\n";
    }
    dir_.write("reads.fq", fastq);
    const bool ran =
        star_index(fasta, gtf) &&
        run_peer(
            "STAR --runThreadN 2 --genomeDir index --readFilesIn reads.fq --outSAMtype SAM "
            "--outFileNamePrefix map_") &&
        run_peer("featureCounts -a " + gtf + " -o counts.txt -R CORE map_Aligned.out.sam");
    if (!ran) return {};

    std::map<std::string, ReadOutcome> outcomes;
    std::istringstream sam(ScratchDir::read(dir_.path("map_Aligned.out.sam")));
    for (std::string line; std::getline(sam, line);) {
      if (line.starts_with('@')) continue;
      const auto fields = tab_fields(line);
      ReadOutcome& outcome = outcomes[fields[0]];
      outcome.flag = std::stoi(fields[1]);
      outcome.record = fields[2];
      outcome.position = std::stoull(fields[3]);
      outcome.cigar = fields[5];
      for (std::size_t tag = 11; tag < fields.size(); ++tag) {
        if (fields[tag].starts_with("NH:i:")) outcome.hits = std::stoi(fields[tag].substr(5));
      }
    }
    // One line a read alignment: name, status, number of targets, targets.
    std::istringstream assigned(ScratchDir::read(dir_.path("map_Aligned.out.sam.featureCounts")));
    for (std::string line; std::getline(assigned, line);) {
      const auto fields = tab_fields(line);
      if (fields.size() == 4 && fields[1] == "Assigned") outcomes[fields[0]].gene_id = fields[3];
    }
    return outcomes;
  }

  // Each read mapped once by STAR, where it was expected, and counted for its gene by
  // featureCounts, against new.fa and `gtf`.
  void expect_mapped_and_counted(const std::string& gtf, const std::vector<ExpectedRead>& reads) {
    const auto outcomes = index_map_and_count("new.fa", gtf, reads);
    EXPECT_EQ(outcomes.size(), reads.size());
    for (const ExpectedRead& read : reads) {
      ASSERT_TRUE(outcomes.contains(read.name)) << read.name << " did not map";
      const ReadOutcome& outcome = outcomes.at(read.name);
      EXPECT_EQ(outcome.hits, 1) << read.name;
      EXPECT_EQ(outcome.record, read.record) << read.name;
      EXPECT_EQ(outcome.position, read.position) << read.name;
      EXPECT_EQ(outcome.cigar, read.cigar) << read.name;
      EXPECT_EQ(outcome.flag, read.flag) << read.name;
      EXPECT_EQ(outcome.gene_id, read.gene_id) << read.name;
    }
  }

  // Checks that the transcripts of the lifted GTF hold `expected` as it is and that the new
  // genome has the residues `mrna` at its exons; returns reads of it, some of them spliced.
  std::vector<ExpectedRead> reads_where_lifted(const std::map<std::string, GeneModel>& lifted,
                                               const GeneModel& expected,
                                               const std::string& mrna) const {
    const std::string& id = expected.transcript_id;
    if (!lifted.contains(id)) {
      ADD_FAILURE() << id << " is not in the lifted annotation";
      return {};
    }
    const GeneModel& found = lifted.at(id);
    EXPECT_EQ(found.record, expected.record) << id;
    EXPECT_EQ(found.strand, expected.strand) << id;
    EXPECT_EQ(found.gene_id, expected.gene_id) << id;
    EXPECT_EQ(found.exons, expected.exons) << id;
    const std::string record = records_of(ScratchDir::read(dir_.path("new.fa")))[expected.record];
    EXPECT_EQ(spliced(record, expected).first, mrna) << id;
    auto reads = reads_of(record, expected);
    // Spliced reads of every transcript, or its introns are not put to the test.
    EXPECT_GT(std::count_if(reads.begin(), reads.end(),
                            [](const ExpectedRead& read) {
                              return read.cigar.find('N') != std::string::npos;
                            }),
              10)
        << id;
    return reads;
  }

  // Runs a command in the scratch folder; a failure shows its output.
  bool run_peer(const std::string& command) const {
    const std::string run = "cd '" + dir_.folder() + "' && " + command + " >peer.log 2>&1";
    const bool ran = std::system(run.c_str()) == 0;
    if (!ran) ADD_FAILURE() << command << "\n" << ScratchDir::read(dir_.path("peer.log"));
    return ran;
  }

  ScratchDir dir_;
  std::vector<Record> genome_;
  std::vector<GeneModel> genes_;
  std::vector<Record> inserts_;  // the records of inserts.fa
  GeneModel cassette_gene_;      // the gene of the first insert, in reporter.gtf and .gff3
  std::vector<TableRow> edits_;
};

TEST_F(PeerToolsReadTheLiftedReference, StarMapsAndFeatureCountsAssignReadsAtTheLiftedPlaces) {
  ASSERT_NO_FATAL_FAILURE(lifted_genome("gtf"));
  // The cassette on chr1's minus strand, a gene after it on chr1 and one after the deletion on
  // chr2, each where the edits put it, with the residues it had.
  const std::vector<std::pair<GeneModel, std::string>> moved_and_residues{
      {placed(cassette_gene_, edits_[0]), spliced(insert("reporter"), cassette_gene_).first},
      {moved(first_gene_after(edits_[0])),
       spliced(residues_of("chr1"), first_gene_after(edits_[0])).first},
      {moved(first_gene_after(edits_[1])),
       spliced(residues_of("chr2"), first_gene_after(edits_[1])).first}};
  const auto lifted = exons_in("new.gtf");
  std::vector<ExpectedRead> reads;
  for (const auto& [transcript, residues] : moved_and_residues) {
    const auto of_transcript = reads_where_lifted(lifted, transcript, residues);
    reads.insert(reads.end(), of_transcript.begin(), of_transcript.end());
  }
  ASSERT_FALSE(HasFailure());
  expect_mapped_and_counted("new.gtf", reads);

  // gffread reads the lifted GTF and cuts the same transcripts out of the new genome.
  run_peer("gffread -g new.fa -w transcripts.fa new.gtf");
  const std::string extracted = ScratchDir::read(dir_.path("transcripts.fa"));
  for (const auto& [transcript, residues] : moved_and_residues) {
    const auto at = extracted.find(">" + transcript.transcript_id + "\n");
    ASSERT_NE(at, std::string::npos) << transcript.transcript_id;
    std::string found;
    std::istringstream lines(extracted.substr(extracted.find('\n', at) + 1));
    for (std::string line; std::getline(lines, line) && !line.starts_with('>');) found += line;
    EXPECT_EQ(found, residues) << transcript.transcript_id;
  }
}

TEST_F(PeerToolsReadTheLiftedReference, GtValidatesTheLiftedGff3) {
  run_peer("gt gff3validator genome.gff3");
  ASSERT_NO_FATAL_FAILURE(lifted_genome("gff3"));
  run_peer("gt gff3validator new.gff3");
  const std::string lifted = ScratchDir::read(dir_.path("new.gff3"));
  const GeneModel cassette = placed(cassette_gene_, edits_[0]);
  EXPECT_NE(lifted.find("chr1\tsim\tmRNA\t" + std::to_string(cassette.exons.front().first) + "\t" +
                        std::to_string(cassette.exons.back().last) + "\t.\t-\t.\tID=reporter.1;"),
            std::string::npos);
}

// A cassette without features of its own, named in the table, gets a gene that STAR indexes and
// featureCounts counts; a transcript whose exon an edit cuts leaves the reference whole with
// --partial drop, and a gene after the cut still maps and counts where it moved.
TEST_F(PeerToolsReadTheLiftedReference, AGeneForABareCassetteCountsItsReadsWithCutGenesDropped) {
  std::mt19937 random(21);
  std::string gfp(900, 'A');
  for (char& c : gfp) c = "ACGT"[random() % 4];
  inserts_.push_back({"gfp", gfp});
  edits_.push_back({"chr3", 100'000, 100'000, "gfp", '-', "GFP"});
  edits_.push_back({"chr3", 150'100, 150'120, ".", '+'});  // inside chr3_g1's first exon
  write_inputs();
  ASSERT_NO_FATAL_FAILURE(lifted_genome("gtf", {"--partial", "drop"}));

  const auto lifted = exons_in("new.gtf");
  const GeneModel generated = placed({"gfp", "GFP", "GFP.t1", '+', {{1, 900}}}, edits_[2]);
  ASSERT_TRUE(lifted.contains("GFP.t1"));
  EXPECT_EQ(lifted.at("GFP.t1").exons, generated.exons);
  EXPECT_EQ(lifted.at("GFP.t1").strand, '-');
  EXPECT_FALSE(lifted.contains("chr3_g1.1"));
  const std::string unmapped = ScratchDir::read(dir_.path("new.gtf.unmapped"));
  std::size_t dropped_exons = 0;
  for (std::size_t at = 0; (at = unmapped.find("\texon\t", at)) != std::string::npos; ++at) {
    const std::size_t line = unmapped.rfind('\n', at) + 1;
    dropped_exons += unmapped.compare(line, 5, "chr3\t") == 0 &&
                     unmapped.find("transcript_id \"chr3_g1.1\"", at) < unmapped.find('\n', at);
  }
  EXPECT_EQ(dropped_exons, 4u) << unmapped;
  EXPECT_NE(unmapped.find("#Partially deleted in new\nchr3\t"), std::string::npos) << unmapped;

  const std::string new_chr3 = records_of(ScratchDir::read(dir_.path("new.fa")))["chr3"];
  // Reverse-complemented into the record, on the minus strand: the gene reads the insert.
  EXPECT_EQ(spliced(new_chr3, generated).first, gfp);
  std::vector<ExpectedRead> reads = reads_of(new_chr3, generated);
  const GeneModel& after_cut = first_gene_after(edits_[3]);
  const auto moved_reads =
      reads_where_lifted(lifted, moved(after_cut), spliced(residues_of("chr3"), after_cut).first);
  reads.insert(reads.end(), moved_reads.begin(), moved_reads.end());
  ASSERT_FALSE(HasFailure());
  expect_mapped_and_counted("new.gtf", reads);
}

// A transgene added as a record of its own (a table line with '.' for start and end) gets a
// generated gene there: STAR indexes the genome, the transgene's reads map to the new record and
// featureCounts counts them for its gene; gffread cuts the insert out as the gene's transcript.
TEST_F(PeerToolsReadTheLiftedReference, ATransgeneAsARecordOfItsOwnMapsAndCounts) {
  std::mt19937 random(22);
  std::string egfp(720, 'A');
  for (char& c : egfp) c = "ACGT"[random() % 4];
  inserts_.push_back({"egfp", egfp});
  edits_.push_back({"EGFP", 0, 0, "egfp", '+', "EGFP", true});
  write_inputs();
  ASSERT_NO_FATAL_FAILURE(lifted_genome("gtf"));

  const auto lifted = exons_in("new.gtf");
  const GeneModel generated = placed({"egfp", "EGFP", "EGFP.t1", '+', {{1, 720}}}, edits_.back());
  ASSERT_TRUE(lifted.contains("EGFP.t1"));
  EXPECT_EQ(lifted.at("EGFP.t1").record, "EGFP");
  EXPECT_EQ(lifted.at("EGFP.t1").exons, generated.exons);
  const auto records = records_of(ScratchDir::read(dir_.path("new.fa")));
  ASSERT_TRUE(records.contains("EGFP"));
  EXPECT_EQ(records.at("EGFP"), egfp);
  const std::vector<ExpectedRead> reads = reads_of(records.at("EGFP"), generated);
  ASSERT_FALSE(reads.empty());
  expect_mapped_and_counted("new.gtf", reads);

  run_peer("gffread -g new.fa -w transcripts.fa new.gtf");
  const std::string extracted = ScratchDir::read(dir_.path("transcripts.fa"));
  const auto at = extracted.find(">EGFP.t1\n");
  ASSERT_NE(at, std::string::npos) << extracted.substr(0, 200);
  std::string found;
  std::istringstream lines(extracted.substr(extracted.find('\n', at) + 1));
  for (std::string line; std::getline(lines, line) && !line.starts_with('>');) found += line;
  EXPECT_EQ(found, egfp);
}

// The junctions of STAR's index: record, first and last residue of the intron, strand.
struct Junction {
  std::string record;
  std::uint64_t first, last;
  char strand;
  auto operator<=>(const Junction&) const = default;
};

// The introns of the transcripts of a GTF, as exons_in reads them, each once.
std::set<Junction> introns_of(const std::map<std::string, GeneModel>& transcripts) {
  std::set<Junction> introns;
  for (const auto& [id, t] : transcripts) {
    for (std::size_t n = 1; n < t.exons.size(); ++n) {
      introns.insert({t.record, t.exons[n - 1].last + 1, t.exons[n].first - 1, t.strand});
    }
  }
  return introns;
}

// A strain's variants applied to the genome with its GTF lifted through them (--partial stretch,
// the default with a VCF): SNVs, MNVs, insertions and deletions inside exons, in introns, over an
// exon's end and between genes, on genes of both strands on every record. STAR builds its index
// from the new genome and the lifted GTF, lists the records with the lengths of the output's
// .fai, and takes as junctions exactly the lifted introns: as many as before, each where the
// variants moved it (worked out here from the variants alone), and none of a few residues, as an
// exon cut in two by a variant would leave.
TEST_F(PeerToolsReadTheLiftedReference, StarIndexesAVcfEditedGenomeWithTheLiftedIntrons) {
  struct Variant {
    std::string record;
    std::uint64_t position;  // 1-based, as in the VCF
    std::string ref, alt;
  };
  std::vector<Variant> variants;
  // REF from the genome at `position` for `length` residues; ALT from `make_alt(REF)`.
  const auto add = [&](const std::string& record, std::uint64_t position, std::size_t length,
                       const auto& make_alt) {
    const std::string ref = residues_of(record).substr(position - 1, length);
    variants.push_back({record, position, ref, make_alt(ref)});
  };
  const auto changed = [](std::string ref) {  // an SNV or MNV: every residue another one
    for (char& c : ref) c = c == 'A' ? 'C' : c == 'C' ? 'G' : c == 'G' ? 'T' : 'A';
    return ref;
  };
  const auto inserted = [](const std::string& residues) {
    return [residues](const std::string& ref) { return ref + residues; };
  };
  const auto deleted = [](const std::string& ref) { return ref.substr(0, 1); };
  for (const Record& record : genome_) {
    add(record.name, 20'000, 1, inserted("GATTACAGATTACA"));  // between genes
    for (const GeneModel& gene : genes_) {  // the first two genes, one on each strand
      if (gene.record != record.name || gene.exons.front().first > 150'001) continue;
      const std::vector<ExonSpan>& e = gene.exons;
      add(record.name, e[0].first + 20, 1, changed);  // SNVs
      add(record.name, e[0].first + 60, 1, changed);
      add(record.name, e[0].last + 100, 1, inserted("TTTTTTTTTT"));  // in an intron
      add(record.name, e[1].first + 10, 3, changed);                 // MNV
      add(record.name, e[1].first + 40, 2, changed);
      add(record.name, e[1].last + 200, 12, deleted);            // in an intron
      add(record.name, e[2].first + 50, 1, inserted("ACGTAC"));  // in an exon
      add(record.name, e[2].last - 3, 8, deleted);               // over an exon's last residues
      add(record.name, e[3].first - 5, 9, deleted);              // over an exon's first residues
      add(record.name, e[3].first + 30, 5, deleted);             // in an exon
      add(record.name, e[3].first + 80, 1, inserted("C"));
    }
  }
  std::string vcf = "##fileformat=VCFv4.2\n";
  for (const Record& record : genome_) vcf += "##contig=<ID=" + record.name + ">\n";
  vcf += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  for (const Variant& v : variants) {
    vcf += v.record + "\t" + std::to_string(v.position) + "\t.\t" + v.ref + "\t" + v.alt +
           "\t.\tPASS\t.\n";
  }
  dir_.write("strain.vcf", vcf);
  const auto outcome = run_fasplice(
      dir_, {"--input", "genome.fa", "--from-vcf", "strain.vcf", "--output", "new.fa",
             "--with-index", "--annotation", "genome.gtf", "--lifted-annotation", "new.gtf"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_NE(outcome.err.find("applied " + std::to_string(variants.size()) + " variants"),
            std::string::npos)
      << outcome.err;
  ASSERT_TRUE(star_index("new.fa", "new.gtf"));

  std::string names_and_lengths;
  std::istringstream fai(ScratchDir::read(dir_.path("new.fa.fai")));
  for (std::string line; std::getline(fai, line);) {
    const auto fields = tab_fields(line);
    names_and_lengths += fields.at(0) + "\t" + fields.at(1) + "\n";
  }
  EXPECT_EQ(ScratchDir::read(dir_.path("index/chrNameLength.txt")), names_and_lengths);

  const auto before = exons_in("genome.gtf"), after = exons_in("new.gtf");
  const std::set<Junction> lifted = introns_of(after);
  std::set<Junction> indexed;
  std::istringstream sjdb(ScratchDir::read(dir_.path("index/sjdbList.out.tab")));
  for (std::string line; std::getline(sjdb, line);) {
    const auto fields = tab_fields(line);
    indexed.insert(
        {fields.at(0), std::stoull(fields.at(1)), std::stoull(fields.at(2)), fields.at(3).at(0)});
  }
  EXPECT_EQ(indexed, lifted);

  // Where an old residue stands in the new record: moved by the variants before it, or 0 where a
  // deletion removed it.
  const auto new_position = [&](const std::string& record, std::uint64_t p) -> std::uint64_t {
    std::int64_t shift = 0;
    for (const Variant& v : variants) {
      if (v.record != record || v.position >= p) continue;
      if (v.alt.size() < v.ref.size() && p < v.position + v.ref.size()) return 0;
      shift += static_cast<std::int64_t>(v.alt.size()) - static_cast<std::int64_t>(v.ref.size());
    }
    return p + shift;
  };
  // Each exon from its first residue left to its last, stretched over what went in inside it.
  for (const auto& [id, t] : before) {
    std::vector<ExonSpan> expected;
    for (ExonSpan exon : t.exons) {
      while (new_position(t.record, exon.first) == 0) ++exon.first;
      while (new_position(t.record, exon.last) == 0) --exon.last;
      expected.push_back({new_position(t.record, exon.first), new_position(t.record, exon.last)});
    }
    ASSERT_TRUE(after.contains(id)) << id;
    EXPECT_EQ(after.at(id).exons, expected) << id;
  }
  const auto short_introns = [](const std::set<Junction>& introns) {
    return std::ranges::count_if(introns, [](const Junction& j) { return j.last < j.first + 4; });
  };
  EXPECT_EQ(short_introns(lifted), short_introns(introns_of(before)));
}

}  // namespace
}  // namespace fasplice
