/*
 * Checks the computed `.fai` against the one a scan of the same written file gives, then the cases
 * that yield no index, then what a refresh does to index files already on disk.
 */
#include "fasta/writer/output_index.h"

#include <gtest/gtest.h>

#include "fasta/writer/fasta_writer.h"
#include "fasta/reader/indexed_fasta.h"
#include "tests/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::ScratchDir;

// The index computed from the layout is the one a scan of the written file gives.
TEST(OutputIndex, DescribesTheWrittenFileAsAScanDoes) {
  const std::vector<std::string> headers = {"chr1 first\r", "\rchr2", "chr3 x y"};
  // Lengths around the line width of 60: 59 leaves a short line, 60 fills one exactly, 61 and 121
  // spill a single residue onto a further line.
  for (std::size_t residues : {1, 59, 60, 61, 121, 1000}) {
    SCOPED_TRACE(residues);
    ScratchDir dir;
    std::string sequence(residues, 'A');
    for (std::size_t i = 0; i < residues; i += 3) sequence[i] = 'c';
    write_records(dir.path("out.fa"), headers, sequence);
    IndexedFasta::open(dir.path("out.fa"));  // writes the index of its scan
    std::optional<std::vector<FaiRecord>> index = index_of_written_fasta(headers, sequence);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(format_fai(*index), ScratchDir::read(dir.path("out.fa.fai")));
  }
}

TEST(OutputIndex, GivesNoIndexWhereNoneDescribesTheFile) {
  EXPECT_FALSE(index_of_written_fasta({"a"}, "").has_value());
  EXPECT_FALSE(index_of_written_fasta({"a"}, "AC GT").has_value());
  // Both names end at the space, so "a" would stand twice.
  EXPECT_FALSE(index_of_written_fasta({"a x", "a y"}, "ACGT").has_value());
}

TEST(OutputIndex, ReplacesOrRemovesTheIndexesBesideTheOutput) {
  ScratchDir dir;
  std::string output = dir.write("out.fa", ">a\nACGT\n");
  dir.write("out.fa.fai", "old\t1\t2\t3\t4\n");
  dir.write("out.fa.gzi", "old");
  refresh_index_beside(output, {"a"}, "ACGT");
  // Four residues from byte 3, just after ">a\n", in lines of 4 residues and 5 bytes with the line
  // feed.
  EXPECT_EQ(ScratchDir::read(output + ".fai"), "a\t4\t3\t4\t5\n");
  EXPECT_FALSE(ScratchDir::exists(output + ".gzi"));

  refresh_index_beside(output, {"a"}, "");
  EXPECT_FALSE(ScratchDir::exists(output + ".fai"));
  refresh_index_beside(output, {"a"}, "ACGT");  // none stood there: none is made
  EXPECT_FALSE(ScratchDir::exists(output + ".fai"));
}

}  // namespace
}  // namespace fasplice
