// Records added and removed whole, by --new-record or a table's lines with '.' for start and end:
// the FASTA output and its index (held against samtools faidx), the chains, the lifted
// annotation (held against gffread) and the errors. A check whose tool is not installed is
// skipped, saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::have;
using testing_support::in_lines_of_60;
using testing_support::reverse_complement;
using testing_support::run_fasplice;
using testing_support::ScratchDirTest;
using testing_support::shell_in;

using Arguments = std::vector<std::string>;

// Five steps add 7 * 5 + 1 = 36, a multiple of 4, so the text repeats every five residues: seed 0
// gives ATGCA, ATGCA and so on. The seed shifts the letters, so seed 1 gives CATGC. The texts suit
// edits by position or by whole record, not a search for a stretch that must be unique.
std::string residues(std::size_t length, int seed) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += "ACGT"[(i * 7 + i / 5 + seed) % 4];
  return text;
}

// chr1 of 70 residues and chr3 of 20, in lines of 50; chr2 of 30 between them. The inserts: gfp
// of 75 residues (more than a line of the output), tag of 6.
class NewRecordTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    scratch_.write("genome.fa", ">chr1 first\n" + chr1_.substr(0, 50) + "\n" + chr1_.substr(50) +
                                    "\n>chr2\n" + chr2_ + "\n>chr3\n" + chr3_ + "\n");
    scratch_.write("insert.fa", ">gfp\n" + gfp_ + "\n>tag\nGGGCCA\n");
  }
  // The output is new.fa in all runs of this fixture, and the checks on the index and on refused
  // runs rely on that name.
  Arguments run_on(const Arguments& extra) const {
    Arguments arguments = {"-in", "genome.fa", "-is", "insert.fa", "-out", "new.fa"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  // Standard error goes into the same file, so a failing command shows its own message. The file
  // is overwritten by the next call, but the text is returned as a string. EXPECT is used because
  // a googletest ASSERT cannot stand in a function that returns a value.
  std::string samtools(const std::string& command) {
    EXPECT_EQ(shell_in(scratch_, "samtools " + command + " >samtools.out 2>&1"), 0)
        << scratch_.read(path("samtools.out"));
    return scratch_.read(path("samtools.out"));
  }

  const std::string chr1_ = residues(70, 0), chr2_ = residues(30, 1), chr3_ = residues(20, 2);
  const std::string gfp_ = residues(75, 3);
  // The same text as SetUp writes to genome.fa; change both together. It must be declared after
  // the records it is built from, since members are initialised in the order of their declaration.
  // Its lines of 50 show that untouched records keep their layout while an added record gets its
  // own.
  const std::string unchanged_ = ">chr1 first\n" + chr1_.substr(0, 50) + "\n" + chr1_.substr(50) +
                                 "\n>chr2\n" + chr2_ + "\n>chr3\n" + chr3_ + "\n";
};

TEST_F(NewRecordTest, AddsAndRemovesRecordsInTheFastaOutputAndItsIndex) {
  const struct {
    const char* what;
    // The columns are record, start, end, insert, strand and name. With '.' for start and end, an
    // insert's name adds a record and '.' removes one. In the table case TAG comes before EGFP, as
    // in the table and not as in insert.fa, and its '-' turns GGGCCA into TGGCCC. The line on chr1
    // replaces positions 10 and 11, so 70 residues become 74.
    std::string table;  // for -bat, else empty
    Arguments arguments;
    std::string fasta;
  } cases[] = {
      {"single", "", {"--new-record", "EGFP"}, unchanged_ + ">EGFP\n" + in_lines_of_60(gfp_)},
      {"single, shortened, reverse-complemented",
       "",
       {"-ne", "EGFP", "-rc"},
       unchanged_ + ">EGFP\n" + in_lines_of_60(reverse_complement(gfp_))},
      {"table: added in table order, one removed, an edit beside them",
       "TAG\t.\t.\ttag\t-\n"
       "chr2\t.\t.\t.\n"
       "chr1\t10\t12\ttag\n"
       "EGFP\t.\t.\tgfp\t+\tEGFP\n",
       {},
       ">chr1 first\n" + in_lines_of_60(chr1_.substr(0, 10) + "GGGCCA" + chr1_.substr(12)) +
           ">chr3\n" + chr3_ + "\n>TAG\nTGGCCC\n>EGFP\n" + in_lines_of_60(gfp_)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // A stale index beside the output is replaced by the output's own.
    scratch_.write("new.fa.fai", "stale\t1\t1\t1\t2\n");
    Arguments extra = test.arguments;
    if (!test.table.empty()) {
      scratch_.write("edits.tsv", test.table);
      // A table takes the place of the arguments, as -bat and --new-record exclude each other.
      extra = {"-bat", "edits.tsv"};
    }
    const auto outcome = run_fasplice(scratch_, run_on(extra));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scratch_.read(path("new.fa")), test.fasta);
    if (!have("samtools")) GTEST_SKIP() << "samtools is not installed";
    // samtools indexes a copy, so the index that the run wrote stays as it is and the two can be
    // compared byte for byte.
    shell_in(scratch_, "cp new.fa fresh.fa");
    samtools("faidx fresh.fa");
    EXPECT_EQ(scratch_.read(path("new.fa.fai")), scratch_.read(path("fresh.fa.fai")));
    // Read through the output's own index.
    const std::string added = test.table.empty() ? "EGFP" : "TAG";
    // samtools finds the record by the offsets in new.fa.fai, so a wrong offset would show as
    // wrong residues. For a single added record the expected lines are the tail of new.fa itself:
    // the 6 skipped bytes after the unchanged part are ">EGFP\n".
    EXPECT_EQ(samtools("faidx new.fa " + added),
              ">" + added + "\n" +
                  (test.table.empty() ? scratch_.read(path("new.fa")).substr(unchanged_.size() + 6)
                                      : "TGGCCC\n"));
  }
}

TEST_F(NewRecordTest, RefusesNamesAndRemovalsThatDoNotFitNamingTheLine) {
  const struct {
    std::string table;  // for -bat, else empty
    Arguments arguments;
    // Status 2 marks arguments that exclude each other, status 1 a name or a table line that does
    // not fit the files.
    int status;
    std::string message;
  } cases[] = {
      {"",
       {"-new", "chr2"},
       1,
       "cannot add record 'chr2': 'genome.fa' already holds a record of that name"},
      {"",
       {"-new", "my gfp"},
       1,
       "cannot add record 'my gfp': a record's name must be one word, without spaces or control "
       "characters"},
      {"",
       {"-new", "EGFP", "-start", "5"},
       2,
       "argument -start/--start: not allowed with argument -new/--new-record"},
      {"",
       {"-new", "EGFP", "-rec", "chr1"},
       2,
       "argument -rec/--record: not allowed with argument -new/--new-record"},
      {"",
       {"-new", "EGFP", "-bat", "edits.tsv"},
       2,
       "argument -new/--new-record: not allowed with argument -bat/--batch"},
      {"chr1\t1\t2\ttag\nchr3\t.\t.\tgfp\n",
       {},
       1,
       "'edits.tsv' line 2: cannot add record 'chr3': 'genome.fa' already holds a record of that "
       "name"},
      {"X\t.\t.\tgfp\nX\t.\t.\ttag\n",
       {},
       1,
       "'edits.tsv' line 2: cannot add record 'X': line 1 adds it too"},
      {"chr9\t.\t.\t.\n", {}, 1, "'edits.tsv' line 1: 'genome.fa' holds no record 'chr9'"},
      {"chr2\t.\t.\t.\n\nchr2\t.\t.\t.\n",
       {},
       1,
       "'edits.tsv' line 3: record 'chr2' is removed by line 1 already"},
      {"chr1\t.\t.\t.\nchr1\t3\t4\ttag\t+\tnamed\n",
       {},
       1,
       "'edits.tsv' line 1: record 'chr1' is removed, but line 2 ('named') edits it"},
      {"X\t.\t.\tnone\n", {}, 1, "'edits.tsv' line 1: 'insert.fa' holds no record 'none'"},
      {"chr1\t.\t5\ttag\n",
       {},
       1,
       "'edits.tsv' line 1: the start '.' is not a whole number from 0 on"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    Arguments extra = test.arguments;
    // Written even when empty, so that the case with both -new and -bat names a file that exists
    // and can fail only for the combination.
    scratch_.write("edits.tsv", test.table);
    if (!test.table.empty()) extra = {"-bat", "edits.tsv"};
    const auto outcome = run_fasplice(scratch_, run_on(extra));
    EXPECT_EQ(outcome.status, test.status);
    EXPECT_NE(outcome.err.find(test.message), std::string::npos) << outcome.err;
    // A refused run must leave no output, not even a partial one.
    EXPECT_FALSE(scratch_.exists(path("new.fa")));
  }
}

// The annotation of the input, on chr1 and chr2; gfp's own gene, on its coordinates.
constexpr char kGenes[] =
    "chr1\tsrc\tgene\t5\t20\t.\t+\t.\tgene_id \"a\"; gene_name \"A\";\n"
    "chr1\tsrc\ttranscript\t5\t20\t.\t+\t.\tgene_id \"a\"; transcript_id \"a.1\";\n"
    "chr1\tsrc\texon\t5\t20\t.\t+\t.\tgene_id \"a\"; transcript_id \"a.1\";\n"
    "chr2\tsrc\tgene\t3\t9\t.\t-\t.\tgene_id \"b\"; gene_name \"B\";\n"
    "chr2\tsrc\texon\t3\t9\t.\t-\t.\tgene_id \"b\"; transcript_id \"b.1\";\n";
// The features span all 75 residues of gfp, so the transcript that gffread extracts from the new
// record must equal the whole insert.
constexpr char kGfpGenes[] =
    "gfp\tsrc\tgene\t1\t75\t.\t+\t.\tgene_id \"gfp\";\n"
    "gfp\tsrc\ttranscript\t1\t75\t.\t+\t.\tgene_id \"gfp\"; transcript_id \"gfp.1\";\n"
    "gfp\tsrc\texon\t1\t75\t.\t+\t.\tgene_id \"gfp\"; transcript_id \"gfp.1\";\n";

TEST_F(NewRecordTest, TheLiftPutsTheInsertsGenesOnTheNewRecordAndDropsTheRemovedOnes) {
  scratch_.write("genes.gtf", kGenes);
  scratch_.write("gfp.gtf", kGfpGenes);
  const struct {
    const char* what;
    std::string table;
    Arguments arguments;
    std::string added_lines;  // after the annotation's chr1 lines
    bool chr2_removed;
    // The id looked up in gffread's output. With --gene or a table's name column it is the
    // generated transcript's, the name followed by ".t1"; with -add it comes from the given
    // annotation.
    std::string transcript;  // the one that gffread extracts from the new record
  } cases[] = {
      {"-add",
       "",
       {"-new", "EGFP", "-add", "gfp.gtf"},
       "EGFP\tsrc\tgene\t1\t75\t.\t+\t.\tgene_id \"gfp\"; lift_change \"inserted\";\n"
       "EGFP\tsrc\ttranscript\t1\t75\t.\t+\t.\tgene_id \"gfp\"; transcript_id \"gfp.1\"; "
       "lift_change \"inserted\";\n"
       "EGFP\tsrc\texon\t1\t75\t.\t+\t.\tgene_id \"gfp\"; transcript_id \"gfp.1\"; "
       "lift_change \"inserted\";\n",
       false,
       "gfp.1"},
      {"--gene, reverse-complemented",
       "",
       {"-new", "EGFP", "-gene", "EGFP", "-rc"},
       "EGFP\tfasplice\tgene\t1\t75\t.\t-\t.\tgene_id \"EGFP\"; gene_name \"EGFP\"; "
       "gene_biotype \"protein_coding\"; lift_change \"inserted\";\n",
       false,
       "EGFP.t1"},
      {"a table's name column, and a removal",
       "chr2\t.\t.\t.\nEGFP\t.\t.\tgfp\t+\tEGFP\n",
       {},
       "EGFP\tfasplice\tgene\t1\t75\t.\t+\t.\tgene_id \"EGFP\"; gene_name \"EGFP\"; "
       "gene_biotype \"protein_coding\"; lift_change \"inserted\";\n",
       true,
       "EGFP.t1"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Arguments extra = test.arguments;
    if (!test.table.empty()) {
      scratch_.write("edits.tsv", test.table);
      extra = {"-bat", "edits.tsv"};
    }
    for (const char* more : {"-ann", "genes.gtf", "-lift", "new.gtf", "-chain", "new.chain"}) {
      extra.push_back(more);
    }
    const auto outcome = run_fasplice(scratch_, run_on(extra));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string lifted = scratch_.read(path("new.gtf"));
    const std::string unmapped = scratch_.read(path("new.gtf.unmapped"));
    // The chr2 lines stand last in kGenes, so everything from the first "chr2" on belongs to them.
    const std::string chr2_lines = std::string(kGenes).substr(std::string(kGenes).find("chr2"));
    // The generated gene's first line, or every added line, after the input's lines.
    EXPECT_NE(lifted.find(test.added_lines), std::string::npos) << lifted;
    // The added lines start with "EGFP", so equal positions mean that the name does not occur
    // earlier, among the lines of the input.
    EXPECT_EQ(lifted.find("EGFP"), lifted.find(test.added_lines)) << lifted;
    if (test.chr2_removed) {
      EXPECT_EQ(lifted.find("chr2"), std::string::npos) << lifted;
      // A feature of a removed record is not lost: its original line goes to the unmapped file,
      // under a line with the reason.
      EXPECT_NE(unmapped.find("#Deleted in new\n" + chr2_lines.substr(0, chr2_lines.find('\n'))),
                std::string::npos)
          << unmapped;
      EXPECT_NE(outcome.err.find("record 'chr2' is removed"), std::string::npos) << outcome.err;
    } else {
      // The tail is taken from the lifted text itself, so the comparison checks only that the
      // output starts with the input's lines unchanged. What follows them is checked above.
      EXPECT_EQ(lifted, std::string(kGenes) + lifted.substr(std::string(kGenes).size()));
    }
    // Chains for the input's records that stay, none for the new one.
    const std::string chains = scratch_.read(path("new.chain"));
    // chr1 is not edited in these cases, so its chain maps all of 0 to 70 onto itself.
    EXPECT_NE(chains.find("chain 70 chr1 70 + 0 70 chr1 70 + 0 70 1\n"), std::string::npos)
        << chains;
    // Both sides are truth values: chr2 must be missing from the chains if it was removed and
    // present if it was not.
    EXPECT_EQ(chains.find("chr2") == std::string::npos, test.chr2_removed) << chains;
    EXPECT_EQ(chains.find("EGFP"), std::string::npos) << chains;
    if (!have("gffread")) GTEST_SKIP() << "gffread is not installed";
    ASSERT_EQ(shell_in(scratch_, "gffread -w tx.fa -g new.fa new.gtf 2>gffread.err"), 0)
        << scratch_.read(path("gffread.err"));
    const std::string transcripts = scratch_.read(path("tx.fa"));
    const std::size_t at = transcripts.find(">" + test.transcript);
    ASSERT_NE(at, std::string::npos) << transcripts;
    // The header may hold more than the id, so the residues start after its newline.
    const std::size_t residues_at = transcripts.find('\n', at) + 1;
    // For the last transcript there is no further '>' and find gives npos; the count is then huge
    // and substr stops at the end of the text.
    std::string transcript =
        transcripts.substr(residues_at, transcripts.find('>', residues_at) - residues_at);
    std::erase(transcript, '\n');
    // The same residues are expected with -rc: the record holds the reverse complement and the
    // gene lies on '-', so gffread turns it back into gfp_.
    EXPECT_EQ(transcript, gfp_);
  }
}

}  // namespace
}  // namespace fasplice
