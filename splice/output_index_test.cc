/*
 * Checks the index computed while writing a FASTA file against the index that IndexedFasta writes
 * when it scans the same file, byte for byte as formatted text. Further tests cover content that
 * gets no index, and the .fai and .gzi files beside an output, which are replaced or removed only
 * when the OutputGroup commits. Each test works in its own scratch directory.
 */
#include "fasta/writer/output_index.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/fasta_output.h"
#include "fasta/writer/fasta_writer.h"
#include "tests/support/repeated_records.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::ScratchDir;
using testing_support::write_records;

// The index computed from the layout is the one a scan of the written file gives.
TEST(OutputIndex, DescribesTheWrittenFileAsAScanDoes) {
  // Carriage returns stand at the end of one header and at the start of another, and the third has
  // several words, so that taking the name from a header is tested along with the offsets.
  const std::vector<std::string> headers = {"chr1 first\r", "\rchr2", "chr3 x y"};
  // Lengths just below, at and just above 60, and one past twice 60, exercise last lines that are
  // short, full or a single residue long if lines hold 60.
  for (std::size_t residues : {1, 59, 60, 61, 121, 1000}) {
    SCOPED_TRACE(residues);
    ScratchDir dir;
    std::string sequence(residues, 'A');
    for (std::size_t i = 0; i < residues; i += 3) sequence[i] = 'c';
    const WrittenSequence written = write_records(dir.path("out.fa"), headers, sequence);
    IndexedFasta::open(dir.path("out.fa"));  // writes the index of its scan
    std::optional<std::vector<FaiRecord>> index = index_of_written_fasta(headers, written);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(format_fai(*index), ScratchDir::read(dir.path("out.fa.fai")));
  }
}

// Headers longer than the pieces they are written in, carriage returns inside and around their
// names: both writers index the names and offsets that a scan of their file finds.
TEST(OutputIndex, IndexesHeadersOfAnyLengthAsAScanDoes) {
  const std::string description(10000, 'd');
  // The first name has carriage returns before and inside it; the index is expected to drop them
  // and give "longname".
  const std::vector<std::string> headers = {"\r\rlong\rname \r" + description + "\r",
                                            "b" + description, "\rc\r"};
  const std::string sequence(70, 'G');
  ScratchDir dir;
  const WrittenSequence written = write_records(dir.path("out.fa"), headers, sequence);
  IndexedFasta::open(dir.path("out.fa"));  // writes the index of its scan
  const std::optional<std::vector<FaiRecord>> index = index_of_written_fasta(headers, written);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(format_fai(*index), ScratchDir::read(dir.path("out.fa.fai")));
  EXPECT_EQ(index->front().name, "longname");

  // The same headers go through the second writer, FastaOutput, whose index comes from finish()
  // rather than from index_of_written_fasta.
  FastaOutput output(dir.path("genome.fa"), {});
  for (const std::string& header : headers) {
    // The whole sequence is passed as one line without line ends: all 70 residues count as the
    // first line, and the two zeros say that no further lines follow.
    output.begin_record(header).take(
        ResidueBlock{sequence.data(), sequence.size(), sequence.size(), 0, 0});
    output.end_record();
  }
  const WrittenFasta genome = output.finish();
  OutputGroup outputs;
  output.add_to(outputs);
  outputs.commit();
  ASSERT_TRUE(genome.index.has_value());
  // Opened only after the commit, so that the scan reads the finished file and leaves its index
  // beside it.
  IndexedFasta::open(dir.path("genome.fa"));
  EXPECT_EQ(format_fai(*genome.index), ScratchDir::read(dir.path("genome.fa.fai")));
}

TEST(OutputIndex, GivesNoIndexWhereNoneDescribesTheFile) {
  ScratchDir dir;
  // In turn: no residues, a space among the residues, a tab after 200 residues, and two headers
  // whose first word is the same.
  const struct {
    std::vector<std::string> headers;
    std::string sequence;
  } cases[] = {{{"a"}, ""},
               {{"a"}, "AC GT"},
               {{"a"}, std::string(200, 'A') + "\t"},
               {{"a x", "a y"}, "ACGT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    const WrittenSequence written = write_records(dir.path("out.fa"), c.headers, c.sequence);
    EXPECT_FALSE(index_of_written_fasta(c.headers, written).has_value());
  }
}

// Stages the index change and commits it at once, for tests that do not look at the state in
// between.
void refresh_and_commit(const std::string& output, const std::vector<std::string>& headers,
                        const WrittenSequence& written) {
  OutputGroup outputs;
  refresh_index_beside(outputs, output, headers, written);
  outputs.commit();
}

TEST(OutputIndex, ReplacesOrRemovesTheIndexesBesideTheOutput) {
  ScratchDir dir;
  std::string output = dir.write("out.fa", ">a\nACGT\n");
  dir.write("out.fa.fai", "old\t1\t2\t3\t4\n");
  dir.write("out.fa.gzi", "old");
  OutputGroup outputs;
  refresh_index_beside(outputs, output, {"a"}, WrittenSequence{4, 0, ""});
  EXPECT_EQ(ScratchDir::read(output + ".fai"), "old\t1\t2\t3\t4\n");  // until the commit
  EXPECT_EQ(ScratchDir::read(output + ".gzi"), "old");
  outputs.commit();
  // The offset is 3 because ">a\n" takes three bytes; the line holds 4 residues in 5 bytes with
  // its line end.
  EXPECT_EQ(ScratchDir::read(output + ".fai"), "a\t4\t3\t4\t5\n");
  EXPECT_FALSE(ScratchDir::exists(output + ".gzi"));

  // A file without residues has no index, so the old one must go rather than describe content that
  // is no longer there.
  refresh_and_commit(output, {"a"}, WrittenSequence{0, 0, ""});
  EXPECT_FALSE(ScratchDir::exists(output + ".fai"));
  refresh_and_commit(output, {"a"}, WrittenSequence{4, 0, ""});  // none stood there: none is made
  EXPECT_FALSE(ScratchDir::exists(output + ".fai"));
}

// A link as the output: the file it names receives the content, and its index must follow.
TEST(OutputIndex, RefreshesTheIndexBesideTheFileALinkNames) {
  ScratchDir dir;
  std::string target = dir.write("target.fa", ">a\nACGTACGTACGTA\n");
  dir.write("target.fa.fai", "a\t13\t3\t13\t14\n");
  // The link's target is relative and resolves from the link's own directory, the scratch
  // directory.
  std::filesystem::create_symlink("target.fa", dir.path("link.fa"));
  EXPECT_TRUE(index_stands_beside(dir.path("link.fa")));
  // The new length of 10 differs from the 13 in the old index, so an index left untouched would
  // show.
  refresh_and_commit(dir.path("link.fa"), {"a"}, WrittenSequence{10, 0, ""});
  EXPECT_EQ(ScratchDir::read(target + ".fai"), "a\t10\t3\t10\t11\n");
  EXPECT_FALSE(ScratchDir::exists(dir.path("link.fa.fai")));
}

}  // namespace
}  // namespace fasplice
