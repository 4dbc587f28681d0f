#include "splice/edit_table.h"

#include <gtest/gtest.h>

#include <string>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using namespace std::string_literals;
using testing_support::error_of;
using testing_support::ScratchDir;

class EditTableTest : public ::testing::Test {
 protected:
  std::string read_error(const std::string& table) {
    const std::string path = dir_.write("edits.tsv", table);
    return error_of([&] { read_edit_table(path); });
  }
  std::string where(int line) const {
    return file_line(dir_.path("edits.tsv"), static_cast<std::uint64_t>(line)) + ": ";
  }

  ScratchDir dir_;
};

TEST_F(EditTableTest, NamesWhatIsWrongWithALineAndWhere) {
  const struct {
    std::string table;
    int line;
    std::string message;  // after "'<path>' line N: "
  } cases[] = {
      // A first line whose position columns hold words is taken for a header without its '#'.
      {"record\tstart\tend\tinsert\nchr1\t0\t0\tgfp\n", 1,
       "this looks like a header line (its start and end columns read 'start' and 'end'): a "
       "header line must begin with '#'"},
      // Whatever the columns are called and however many there are.
      {"chrom\tchromStart\tchromEnd\n", 1,
       "this looks like a header line (its start and end columns read 'chromStart' and "
       "'chromEnd'): a header line must begin with '#'"},
      // The first line that is not skipped is the one a header would be.
      {"# edits\n\nseq\tfrom\tto\tinsert\tstrand\tname\n", 3,
       "this looks like a header line (its start and end columns read 'from' and 'to'): a "
       "header line must begin with '#'"},
      // A line that is no header: a number in either position column, or a later line.
      {"chr1\tstart\t5\tgfp\n", 1, "the start 'start' is not a whole number from 0 on"},
      {"chr1\t1.5\tend\tgfp\n", 1, "the start '1.5' is not a whole number from 0 on"},
      {"chr1\t0\t0\tgfp\nrecord\tstart\tend\tinsert\n", 2,
       "the start 'start' is not a whole number from 0 on"},
      // Every empty column is named, a trailing tab's as much as any.
      {"chr1\t0\t0\tgfp\t\n", 1, "the strand column is empty"},
      {"chr1\t0\t0\tgfp\t+\t\n", 1, "the name column is empty"},
      {"chr1\t0\t0\tgfp\t\tGFP\n", 1, "the strand column is empty"},
      {"chr1\t\t0\tgfp\n", 1, "the start column is empty"},
      {"\t0\t0\tgfp\n", 1, "the record column is empty"},
      {"chr1\t0\t0\t\n", 1, "the insert column is empty: name a record of the insert file, or '.'"},
      // Positions past the 64-bit range are too large, not malformed.
      {"chr1\t0\t123456789012345678901\tgfp\n", 1,
       "the end '123456789012345678901' is too large (outside the 64-bit range)"},
      {"chr1\t18446744073709551616\t18446744073709551617\tgfp\n", 1,
       "the start '18446744073709551616' is too large (outside the 64-bit range)"},
      // Bytes that cannot be shown are escaped, the message never cut at a NUL.
      {"chr1\t0\t0\tgfp\t+\0x\n"s, 1, "the strand '+\\0x' is neither '+' nor '-'"},
      {"chr1\t0\t5\x1b[2J\tgfp\n", 1, "the end '5\\x1b[2J' is not a whole number from 0 on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(read_error(c.table), where(c.line) + c.message);
  }
}

TEST_F(EditTableTest, CountsEveryColumnOfALongLine) {
  std::string line = "chr1";
  for (int column = 1; column < 20; ++column) line.append("\t").append(std::to_string(column));
  EXPECT_EQ(read_error(line + "\n"),
            where(1) +
                "expected 4 to 6 tab-separated columns (record, start, end, insert, strand, name), "
                "found 20");
  EXPECT_EQ(read_error("seq\tfrom\tto" + std::string(20, '\t') + "\n"),
            where(1) +
                "this looks like a header line (its start and end columns read 'from' and 'to'): a "
                "header line must begin with '#'");
}

// Line ends as Windows writes them, the last line's carriage return without its line feed, and
// the lines skipped (blank, comments) counted all the same.
TEST_F(EditTableTest, ReadsEditsWhateverEndsTheirLines) {
  const std::vector<TableEdit> edits = read_edit_table(dir_.write(
      "edits.tsv", "# record\tstart\r\n\r\nchr1\t1\t2\tgfp\t-\tGFP\r\n\nchr2\t5\t5\t.\r"));
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].record, "chr1");
  EXPECT_EQ(edits[0].start, 1u);
  EXPECT_EQ(edits[0].end, 2u);
  EXPECT_EQ(edits[0].insert, "gfp");
  EXPECT_TRUE(edits[0].minus_strand);
  EXPECT_EQ(edits[0].label, "GFP");
  EXPECT_EQ(edits[0].line, 3u);
  EXPECT_EQ(edits[1].record, "chr2");
  EXPECT_EQ(edits[1].insert, "");
  EXPECT_EQ(edits[1].line, 5u);
  // A carriage return within a line, or a second one at its end, is the column's own.
  EXPECT_EQ(read_error("chr1\t0\t0\tgfp\t+\r\r\n"),
            where(1) + "the strand '+\\r' is neither '+' nor '-'");
}

// '.' for both positions: a record added (with an insert) or removed (without); '.' for one of
// them is no position.
TEST_F(EditTableTest, ReadsLinesOnWholeRecords) {
  const std::vector<TableEdit> edits = read_edit_table(
      dir_.write("edits.tsv", "EGFP\t.\t.\tgfp\t-\tEGFP\nchr2\t.\t.\t.\nchr3\t0\t0\t.\n"));
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_TRUE(edits[0].whole_record);
  EXPECT_EQ(edits[0].record, "EGFP");
  EXPECT_EQ(edits[0].insert, "gfp");
  EXPECT_TRUE(edits[0].minus_strand);
  EXPECT_EQ(edits[0].label, "EGFP");
  EXPECT_TRUE(edits[1].whole_record);
  EXPECT_EQ(edits[1].insert, "");
  EXPECT_FALSE(edits[2].whole_record);
  EXPECT_EQ(read_error("chr1\t0\t.\tgfp\n"),
            where(1) + "the end '.' is not a whole number from 0 on");
}

// The too-large check stops exactly past the range: an end that large is refused later, against
// its record.
TEST_F(EditTableTest, TakesTheLargest64BitPosition) {
  const std::vector<TableEdit> edits =
      read_edit_table(dir_.write("edits.tsv", "chr1\t0\t18446744073709551615\tgfp\n"));
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].end, 18446744073709551615u);
}

}  // namespace
}  // namespace fasplice
