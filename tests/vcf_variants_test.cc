// --from-vcf: a VCF's variants applied as edits, against bcftools consensus (FASTA and chain), and
// the VCFs that fail a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/chain_pairs.h"
#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::aligned_pairs;
using testing_support::have;
using testing_support::Outcome;
using testing_support::run_fasplice;
using testing_support::ScratchDir;
using testing_support::shell_in;

// Three records in lines of 20, a soft-masked stretch on chr1 and chr2.
constexpr char kGenome[] =
    ">chr1 first\nACGTACGTACgtacgtacgt\nACGTACGTACGGCCAATTGG\n"
    ">chr2\nAAAACCCCGGGGTTTTaaaa\nccccggggttttACGTACGT\n"
    ">chr3\nGATTACAGATTACA\n";

constexpr char kHeader[] =
    "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n##contig=<ID=chr2>\n##contig=<ID=chr3>\n"
    "##contig=<ID=chrUn>\n##FILTER=<ID=q10,Description=\"low\">\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n";

// ID 'f': filtered; ID 'x': skipped here, but written literally by bcftools ('*', a breakend).
constexpr char kRecords[] =
    "chr1\t2\t.\tC\tT\t.\tPASS\t.\tGT\t1|0\t0|1\n"           // SNV
    "chr1\t5\t.\tAC\tGG\t.\t.\t.\tGT\t0|1\t1|1\n"            // MNV
    "chr1\t11\t.\tg\tGTTT\t.\tPASS\t.\tGT\t1|0\t0|1\n"       // insertion, soft-masked
    "chr1\t13\t.\tacg\ta\t.\tPASS\t.\tGT\t1|1\t0|1\n"        // deletion
    "chr1\t14\t.\tc\tT\t.\tPASS\t.\tGT\t1|1\t0|1\n"          // overlaps the deletion
    "chr1\t18\tf\tCGT\tCC\t.\tq10\t.\tGT\t1|1\t1|1\n"        // filtered
    "chr1\t21\t.\tAC\tGTTA\t.\tPASS\t.\tGT\t1|0\t1|0\n"      // complex
    "chr1\t25\t.\tA\t<DEL>\t.\tPASS\t.\tGT\t1|1\t1|1\n"      // symbolic
    "chr1\t27\tx\tG\tG]chr2:5]\t.\tPASS\t.\tGT\t1|1\t1|1\n"  // breakend
    "chr1\t30\t.\tCG\tC,CT\t.\tPASS\t.\tGT\t2|1\t1|2\n"      // two ALTs
    "chr2\t3\tx\tA\t*\t.\tPASS\t.\tGT\t1|1\t1|1\n"           // '*'
    "chr2\t17\t.\taaaa\tt\t.\tPASS\t.\tGT\t0/1\t1|0\n"       // unphased
    "chr2\t22\t.\tc\tacc\t.\tPASS\t.\tGT\t.|1\t1|.\n"        // missing alleles
    "chr2\t30\t.\tttt\tT\t.\tPASS\t.\tGT\t1|0\t0|1\n"        // upper-case allele in lower case
    "chr2\t33\t.\tA\tAGG\t.\tPASS\t.\tGT\t1|1\t0|0\n"
    "chr3\t4\t.\tT\tTAAA\t.\t.\t.\tGT\t0|1\t1|0\n"
    "chrUn\t5\t.\tA\tC\t.\tPASS\t.\tGT\t1|1\t1|1\n";  // a contig the FASTA lacks

// Our FASTA and chain against bcftools consensus's for each choice of allele, with the VCF read
// in each of its forms.
TEST(FromVcf, WritesTheFastaAndChainOfBcftoolsConsensus) {
  if (!have("bcftools") || !have("bgzip")) GTEST_SKIP() << "bcftools and bgzip are needed";
  ScratchDir dir;
  dir.write("g.fa", kGenome);
  dir.write("v.vcf", std::string(kHeader) + kRecords);
  // bcftools gets the records it reads as we do (filtered ones where they are not applied).
  ASSERT_EQ(shell_in(dir,
                     "grep -vP '\\t[x]\\t' v.vcf | bgzip > kf.vcf.gz && bcftools index kf.vcf.gz"
                     " && grep -vP '\\t[fx]\\t' v.vcf | bgzip > b.vcf.gz && bcftools index "
                     "b.vcf.gz && bgzip -c v.vcf > v.vcf.bgz && gzip -c v.vcf > v.vcf.gz && "
                     "bcftools view -Ob -o v.bcf v.vcf"),
            0);
  const struct {
    const char* name;
    std::vector<std::string> ours;
    std::string theirs;
  } cases[] = {
      {"first ALT", {}, "b.vcf.gz"},
      {"first ALT, filtered kept", {"--keep-filtered"}, "kf.vcf.gz"},
      {"s1 haplotype 1", {"--for-sample", "s1"}, "b.vcf.gz -s s1 -H 1"},
      {"s1 haplotype 2", {"-fs", "s1", "-uh", "2"}, "b.vcf.gz -s s1 -H 2"},
      {"s2 haplotype 1", {"-fs", "s2", "-uh", "1"}, "b.vcf.gz -s s2 -H 1"},
      {"s2 haplotype 2", {"-fs", "s2", "--use-haplotype", "2"}, "b.vcf.gz -s s2 -H 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shell_in(dir, "bcftools consensus -f g.fa -c theirs.chain " + c.theirs +
                                " > theirs.fa 2>/dev/null"),
              0);
    const std::string theirs = ScratchDir::read(dir.path("theirs.fa"));
    ASSERT_NE(theirs.find(">chr3"), std::string::npos);
    for (const char* vcf : {"v.vcf", "v.vcf.bgz", "v.vcf.gz", "v.bcf"}) {
      SCOPED_TRACE(vcf);
      std::vector<std::string> arguments = {"-in",  "g.fa",    "--from-vcf", vcf,
                                            "-out", "ours.fa", "-chain",     "ours.chain"};
      arguments.insert(arguments.end(), c.ours.begin(), c.ours.end());
      const Outcome outcome = run_fasplice(dir, arguments);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(ScratchDir::read(dir.path("ours.fa")), theirs);
      EXPECT_EQ(aligned_pairs(ScratchDir::read(dir.path("ours.chain"))),
                aligned_pairs(ScratchDir::read(dir.path("theirs.chain"))));
    }
  }
}

// A VCF is applied as the genome is written, one through a pipe from a copy of it; one whose
// contigs follow another order than the FASTA's records is planned whole first, read again (from
// the copy of a pipe). Every way gives the same FASTA, chains, index, lifted annotation, report and
// notes.
TEST(FromVcf, VariantsAppliedWhileWritingGiveWhatAPlanGives) {
  if (!have("bash")) GTEST_SKIP() << "bash is needed";
  // A filtered record past the end of chr3 too.
  std::string records = kRecords;
  records.insert(records.find("chrUn"), "chr3\t40\tf\tA\tT\t.\tq10\t.\tGT\t1|1\t1|1\n");
  const std::size_t chr2 = records.find("chr2\t"), chr3 = records.find("chr3\t");
  const std::string reordered =
      records.substr(chr3) + records.substr(0, chr2) + records.substr(chr2, chr3 - chr2);
  ScratchDir dir;
  dir.write("g.fa", kGenome);
  dir.write("v.vcf", std::string(kHeader) + records);
  dir.write("r.vcf", std::string(kHeader) + reordered);
  dir.write("a.gtf",
            "chr1\tt\texon\t1\t12\t.\t+\t.\tgene_id \"g1\"; transcript_id \"t1\";\n"
            "chr1\tt\texon\t15\t35\t.\t+\t.\tgene_id \"g1\"; transcript_id \"t1\";\n"
            "chr2\tt\tCDS\t10\t38\t.\t-\t0\tgene_id \"g2\"; transcript_id \"t2\";\n");
  for (const char* choice : {"", " -fs s2 -uh 2"}) {
    SCOPED_TRACE(choice);
    std::map<std::string, std::string> outputs;
    // With a report every variant is kept for it; a lift alone keeps where positions go.
    for (const std::string report : {" -fx o.tsv", ""}) {
      SCOPED_TRACE(report);
      for (const std::string vcf : {"v.vcf", "<(cat v.vcf)", "r.vcf", "<(cat r.vcf)"}) {
        SCOPED_TRACE(vcf);
        ASSERT_EQ(
            shell_in(dir, std::string("bash -c '" FASPLICE_BINARY " -in g.fa -fv ") + vcf + choice +
                              " -out o.fa -wi -chain o.chain -undo o.undo -ann a.gtf -lift "
                              "o.gtf" +
                              report +
                              " 2>&1 | sed -e \"s|/dev/fd/[0-9]*|v.vcf|\" -e "
                              "s/r.vcf/v.vcf/ > err.txt'"),
            0);
        for (const char* file : {"o.fa", "o.fa.fai", "o.chain", "o.undo", "o.gtf", "o.gtf.unmapped",
                                 "o.tsv", "err.txt"}) {
          const std::string name = file;
          // The reordered VCF's records stand on other lines: its counts alone compare.
          const bool reordered = vcf.find("r.vcf") != std::string::npos;
          if (name == "o.tsv" && (report.empty() || reordered)) continue;
          const std::string text = ScratchDir::read(dir.path(file));
          const auto [first, added] = outputs.try_emplace(name, text);
          if (reordered && name == "err.txt") {
            EXPECT_EQ(text.substr(0, text.find('\n')),
                      first->second.substr(0, first->second.find('\n')));
          } else {
            EXPECT_EQ(text, first->second) << file;
          }
        }
      }
    }
    EXPECT_NE(outputs["err.txt"].find(" variants of 'v.vcf'"), std::string::npos);
    EXPECT_NE(outputs["o.fa"], kGenome);
    EXPECT_NE(outputs["o.tsv"].find("skipped: "), std::string::npos) << outputs["o.tsv"];
    EXPECT_NE(outputs["o.gtf"].find("lift_change"), std::string::npos) << outputs["o.gtf"];
  }
}

// What is applied and skipped, counted on standard error; the VCF through a pipe.
TEST(FromVcf, CountsVariantsByKindAndSkippedRecordsByReason) {
  if (!have("bash")) GTEST_SKIP() << "bash is needed";
  ScratchDir dir;
  dir.write("g.fa", kGenome);
  dir.write("v.vcf", std::string(kHeader) + kRecords);
  ASSERT_EQ(
      shell_in(dir, "bash -c '" FASPLICE_BINARY " -in g.fa -fv <(cat v.vcf) -out o.fa 2> err.txt'"),
      0);
  const std::string err = ScratchDir::read(dir.path("err.txt"));
  EXPECT_NE(err.find("applied 11 variants of '/dev/fd/"), std::string::npos) << err;
  EXPECT_NE(err.find(": 1 SNV, 1 MNV, 3 insertions, 3 deletions, 3 complex\n"), std::string::npos)
      << err;
  for (const char* skipped :
       {"skipped 6 records", "1 filtered", "1 symbolic allele;", "1 '*' allele;", "1 breakend;",
        "1 overlapping a variant applied before;", "1 on a contig that the FASTA lacks;",
        "first skipped: line 13 (overlapping", "line 14 (filtered"}) {
    EXPECT_NE(err.find(skipped), std::string::npos) << skipped << "\n" << err;
  }
}

// The report lists each skipped record after the applied variants: where it stands in the VCF,
// its contig and REF's residues, and why.
TEST(FromVcf, TheReportListsTheSkippedRecordsWithTheirReasons) {
  ScratchDir dir;
  dir.write("g.fa", kGenome);
  dir.write("v.vcf", std::string(kHeader) + kRecords);
  const auto outcome =
      run_fasplice(dir, {"-in", "g.fa", "-fv", "v.vcf", "-out", "o.fa", "--report", "r.tsv"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string report = ScratchDir::read(dir.path("r.tsv"));
  const std::string dots = "\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\tskipped: ";
  const std::string skipped =
      "VCF line 13\tchr1\t13\t14" + dots + "overlapping a variant applied before\n" +
      "VCF line 14\tchr1\t17\t20" + dots + "filtered (FILTER neither PASS nor '.')\n" +
      "VCF line 16\tchr1\t24\t25" + dots + "symbolic allele\n" + "VCF line 17\tchr1\t26\t27" +
      dots + "breakend\n" + "VCF line 19\tchr2\t2\t3" + dots + "'*' allele\n" +
      "VCF line 25\tchrUn\t4\t5" + dots + "on a contig that the FASTA lacks\n";
  ASSERT_GE(report.size(), skipped.size());
  EXPECT_EQ(report.substr(report.size() - skipped.size()), skipped) << report;
  // One line for each applied variant before them.
  EXPECT_EQ(std::ranges::count(report.substr(0, report.size() - skipped.size()), '\n'), 1 + 11)
      << report;
}

// A VCF that fails the run names what failed and where; no output is written.
TEST(FromVcf, FailsOnVcfsThatCannotBeApplied) {
  const std::string one_sample_header =
      "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n##contig=<ID=chr2>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tsampleA\n";
  const struct {
    const char* name;
    std::string records;
    std::vector<std::string> extra;
    std::vector<std::string> message_parts;
    // Lifted as the genome is written: the lift's failures and the writing's both leave it.
    std::string annotation = "chr1\tt\texon\t1\t12\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\";\n";
  } cases[] = {
      {"REF that the genome does not hold",
       "chr1\t2\t.\tC\tT\t.\t.\t.\tGT\t1\nchr1\t12\t.\tTTA\tT\t.\t.\t.\tGT\t1\n",
       {},
       {"'v.vcf' line 7: REF 'TTA' at 'chr1' position 12", "the genome, which holds 'tac'"}},
      {"position before the one above",
       "chr1\t9\t.\tA\tT\t.\t.\t.\tGT\t1\nchr1\t3\t.\tG\tT\t.\t.\t.\tGT\t1\n",
       {},
       {"'v.vcf' line 7: the VCF is not sorted: position 3 on contig 'chr1' comes after position "
        "9"}},
      {"contig that comes back",
       "chr1\t9\t.\tA\tT\t.\t.\t.\tGT\t1\nchr2\t3\t.\tA\tT\t.\t.\t.\tGT\t1\n"
       "chr1\t20\t.\tt\tA\t.\t.\t.\tGT\t1\n",
       {},
       {"'v.vcf' line 8: the VCF is not sorted: contig 'chr1' comes back"}},
      {"unknown sample",
       "chr1\t9\t.\tA\tT\t.\t.\t.\tGT\t1\n",
       {"-fs", "sampleB"},
       {"'v.vcf' holds no sample 'sampleB'; its sample is 'sampleA'"}},
      {"no contig of the VCF in the FASTA",
       "1\t9\t.\tA\tT\t.\t.\t.\tGT\t1\n2\t3\t.\tA\tT\t.\t.\t.\tGT\t1\n",
       {},
       {"no variant of 'v.vcf' applied", "such as '1'", "'1' and 'chr1'"}},
      {"table edit over a variant",
       "chr1\t9\t.\tA\tT\t.\t.\t.\tGT\t1\n",
       {"-is", "ins.fa", "-bat", "t.tsv"},
       {"the edits of 't.tsv' line 2 and 'v.vcf' line 6 overlap on record 'chr1' (5-10 and 8-9)"}},
      {"variant on a record that the table removes",
       "chr3\t2\t.\tA\tT\t.\t.\t.\tGT\t1\n",
       {"-is", "ins.fa", "-bat", "t.tsv"},
       {"'t.tsv' line 3: record 'chr3' is removed, but 'v.vcf' line 6 is a variant on it"}},
      // Found by the lift, which runs while the genome is written.
      {"annotation line that cannot be read",
       "chr1\t9\t.\tA\tT\t.\t.\t.\tGT\t1\nchr2\t3\t.\tA\tT\t.\t.\t.\tGT\t1\n",
       {},
       {"'a.gtf' line 2: the start 'x' is not a whole number"},
       "chr1\tt\texon\t1\t12\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\";\n"
       "chr1\tt\texon\tx\t14\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\";\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("g.fa", kGenome);
    dir.write("v.vcf", one_sample_header + c.records);
    dir.write("ins.fa", ">ins\nGGGG\n");
    dir.write("t.tsv", "chr2\t0\t0\tins\nchr1\t5\t10\t.\nchr3\t.\t.\t.\n");
    dir.write("o.chain", "old chain\n");
    dir.write("a.gtf", c.annotation);
    dir.write("o.gtf", "old lift\n");
    std::vector<std::string> arguments = {"-in",    "g.fa",    "-fv",  "v.vcf", "-out",  "o.fa",
                                          "-chain", "o.chain", "-ann", "a.gtf", "-lift", "o.gtf"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const Outcome outcome = run_fasplice(dir, arguments);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(outcome.err.find(part), std::string::npos) << part << "\n" << outcome.err;
    }
    // Found after some of the genome was written: nothing of it stands, not even hidden.
    EXPECT_FALSE(ScratchDir::exists(dir.path("o.fa")));
    EXPECT_EQ(ScratchDir::read(dir.path("o.chain")), "old chain\n");
    EXPECT_EQ(ScratchDir::read(dir.path("o.gtf")), "old lift\n");
    EXPECT_FALSE(ScratchDir::exists(dir.path("o.gtf.unmapped")));
    ASSERT_EQ(shell_in(dir, "ls -A | { grep '^[.]' || true; } > hidden.txt"), 0);
    EXPECT_EQ(ScratchDir::read(dir.path("hidden.txt")), "");
  }
}

// The options that pick records and alleles need a VCF, a haplotype is 1 or 2, and the output
// never replaces the VCF.
TEST(FromVcf, RefusesOptionsWithoutAVcfAndAnOutputOverIt) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"-fs", "s1", "-is", "ins.fa", "-start", "1", "-end", "2"},
       2,
       "argument -fs/--for-sample needs -fv/--from-vcf"},
      {{"-kf", "-is", "ins.fa", "-start", "1", "-end", "2"},
       2,
       "argument -kf/--keep-filtered needs -fv/--from-vcf"},
      {{"-fv", "v.vcf", "-fs", "s1", "-uh", "3"}, 2, "-uh/--use-haplotype: must be 1 or 2: '3'"},
      {{"-fv", "v.vcf", "-uh", "2"}, 2, "-uh/--use-haplotype needs -fs/--for-sample"},
      {{"-fv", "v.vcf", "-start", "1"}, 2, "-start/--start: not allowed with argument -fv"},
      {{"-fv", "o.fa"}, 1, "is the same file as -fv/--from-vcf 'o.fa'"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("g.fa", kGenome);
    dir.write("ins.fa", ">ins\nGGGG\n");
    const std::string vcf = std::string(kHeader) + kRecords;
    dir.write("v.vcf", vcf);
    dir.write("o.fa", vcf);
    std::vector<std::string> arguments = {"-in", "g.fa", "-out", "o.fa"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = run_fasplice(dir, arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(ScratchDir::read(dir.path("o.fa")), vcf);
  }
}

// A table's edits and the variants in one run, on one record and on others.
TEST(FromVcf, AppliesATableOfEditsAlongWithTheVariants) {
  ScratchDir dir;
  dir.write("g.fa", kGenome);
  dir.write("v.vcf",
            "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n"
            "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
            "chr1\t2\t.\tC\tT\t.\t.\t.\nchr1\t21\t.\tA\tAGG\t.\t.\t.\n");
  dir.write("ins.fa", ">ins\nNNNN\n");
  dir.write("t.tsv", "chr1\t3\t5\tins\nchr2\t0\t4\t.\n");
  const Outcome outcome = run_fasplice(
      dir, {"-in", "g.fa", "-fv", "v.vcf", "-is", "ins.fa", "-bat", "t.tsv", "-out", "o.fa"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto records = testing_support::records_of(ScratchDir::read(dir.path("o.fa")));
  EXPECT_EQ(records.at("chr1"), "ATGNNNNCGTACgtacgtacgtAGGCGTACGTACGGCCAATTGG");
  EXPECT_EQ(records.at("chr2"), "CCCCGGGGTTTTaaaaccccggggttttACGTACGT");
  EXPECT_EQ(records.at("chr3"), "GATTACAGATTACA");
}

}  // namespace
}  // namespace fasplice
