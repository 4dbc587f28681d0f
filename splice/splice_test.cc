#include "splice/splice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/io/error.h"
#include "splice/write_fasta.h"
#include "splice/write_genome.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::names_in;
using testing_support::ScratchDir;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ResolvePosition, CutsLikeASliceBound) {
  const struct {
    std::int64_t position;
    std::uint64_t expected;
  } cases[] = {{0, 0},  {3, 3},   {10, 10}, {11, 10},  {kMax, 10},   {-1, 9},
               {-3, 7}, {-10, 0}, {-11, 0}, {kMin, 0}, {kMin + 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_position(c.position, 10), c.expected) << c.position;
  }
  EXPECT_EQ(resolve_position(-1, 0), 0u);
  EXPECT_EQ(resolve_position(5, 0), 0u);
}

class SpliceTest : public ::testing::Test {
 protected:
  std::string splice(const std::string& input, const std::string& insert, std::int64_t start,
                     std::int64_t end) {
    IndexedFasta features = IndexedFasta::open(dir_.write("in.fa", input));
    IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", insert));
    return spliced(features, ist, start, end);
  }

  // Runs `work` again where the records turned out others than it planned on, as a run does.
  template <typename Work>
  static void planned_again_where_records_change(const Work& work) {
    try {
      work();
    } catch (const RecordsChangedError&) {
      work();
    }
  }

  // The residues of the plan, piece after piece, read as a run reads them.
  static std::string spliced(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                             std::int64_t end) {
    std::string text;
    planned_again_where_records_change([&] {
      text.clear();
      const EditPlan plan = splice_first_records(features, ist, start, end);
      for (const SequencePiece& piece : pieces_of(plan.edited.front(), features, ist)) {
        text += piece.file->residues(piece.record, piece.begin, piece.end);
      }
      features.confirm_length(0);
      EXPECT_EQ(text.size(), plan.edited.front().new_length());
    });
    return text;
  }

  // The input `bytes` with the index `fai_text` beside it (newer than it), opened by the index.
  IndexedFasta open_by_index(const std::string& bytes, const std::string& fai_text) {
    const std::string path = dir_.write("in.fa", bytes);
    dir_.write("in.fa.fai", fai_text);
    IndexedFasta features = IndexedFasta::open(path);
    EXPECT_FALSE(features.layout_from_scan());
    return features;
  }

  ScratchDir dir_;
};

TEST_F(SpliceTest, KeepsThePrefixInsertsAndKeepsTheSuffix) {
  const struct {
    std::int64_t start, end;
    const char* merged;
  } cases[] = {
      {3, 6, "ACGTTTGTAC"},
      {3, 3, "ACGTTTTACGTAC"},
      {0, 10, "TTT"},
      {6, 3, "ACGTACTTTTACGTAC"},
      {12, 15, "ACGTACGTACTTT"},
      {-3, -3, "ACGTACGTTTTAC"},
      {15, 12, "ACGTACGTACTTT"},
      {-3, 2, "ACGTACGTTTGTACGTAC"},
      {0, 0, "TTTACGTACGTAC"},
      {10, 10, "ACGTACGTACTTT"},
      {0, 99, "TTT"},
      {-20, 4, "TTTACGTAC"},
      {2, -20, "ACTTTACGTACGTAC"},  // an end before the first residue keeps the whole record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
    EXPECT_EQ(splice(">chr1 test\nACGTACGTAC\n", ">ins\nTTT\n", c.start, c.end), c.merged);
  }
}

TEST_F(SpliceTest, TakesOnlyTheFirstRecordOfEachFileAcrossLines) {
  const std::string input = ">chr1\r\nacgtA\r\nCGTac\r\n>chr2\r\nGGGGG\r\n";
  const std::string insert = ">i1\nnnn\nNN\n>i2\nCCCC\n";
  EXPECT_EQ(splice(input, insert, 4, 6), "acgtnnnNNGTac");
  EXPECT_EQ(splice(input, ">empty\n>i2\nCCCC\n", 4, 6), "acgtGTac");
}

TEST_F(SpliceTest, FailsForAFileWithoutRecords) {
  for (bool empty_input : {true, false}) {
    std::string input = empty_input ? "\n" : ">a\nAC\n";
    std::string insert = empty_input ? ">i\nT\n" : "";
    try {
      splice(input, insert, 0, 0);
      ADD_FAILURE() << "spliced a file without records";
    } catch (const Error& error) {
      std::string file = dir_.path(empty_input ? "in.fa" : "insert.fa");
      EXPECT_EQ(std::string(error.what()), "'" + file + "' holds no FASTA record");
    }
  }
}

// An index that passes every check made when it is opened but not the check of the lines: the
// splice reads the file's layout afresh and gives the right answer.
TEST_F(SpliceTest, StartsAgainWhenTheIndexTurnsOutWrong) {
  IndexedFasta features = open_by_index(">a\nAC\nACGTAC\n", "a\t8\t3\t4\t5\n");
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">i\nTT\n"));
  EXPECT_EQ(spliced(features, ist, 1, 1), "ATTCACGTAC");
  EXPECT_TRUE(features.layout_from_scan());
}

// The removed residues are not copied, but a wrong layout there changes the record's length.
TEST_F(SpliceTest, ChecksTheRemovedRangeOfAnIndexedRecord) {
  std::string path = dir_.write("in.fa", ">a\nACGT\nACGT\n\nACG\nACGT\n");
  dir_.write("in.fa.fai", "a\t16\t3\t4\t5\n");  // as if the blank line were residues
  IndexedFasta features = IndexedFasta::open(path);
  ASSERT_FALSE(features.layout_from_scan());
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">i\nTT\n"));
  EXPECT_EQ(spliced(features, ist, 2, 12), "ACTTCGT");
}

// The index fits the header and the record's end, so the misfit shows only once the prefix has
// been written: the reading goes on from a scan where it stopped, the records being the same.
TEST_F(SpliceTest, StartsAgainWhenTheIndexTurnsOutWrongMidwayThroughWriting) {
  IndexedFasta features =
      open_by_index(">a\nACGT\nACGT\nAC\nACGTAC\n>b\nG\n", "a\t16\t3\t4\t5\nb\t1\t26\t1\t2\n");
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">i\nTT\n"));
  int attempts = 0;
  planned_again_where_records_change([&] {
    ++attempts;
    const EditPlan plan = splice_first_records(features, ist, 1, 1);
    OutputGroup outputs;
    write_fasta(outputs, dir_.path("out.fa"), features,
                pieces_of(plan.edited.front(), features, ist));
    outputs.commit();
  });
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(features.layout_from_scan());
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")),
            ">a\nATTCGTACGTACACGTAC\n>b\nATTCGTACGTACACGTAC\n");
  // No temporary file is left, and the index shown wrong is gone: no index can describe lines
  // of several lengths, so none takes its place.
  EXPECT_EQ(names_in(dir_.path("")),
            (std::vector<std::string>{"in.fa", "insert.fa", "insert.fa.fai", "out.fa"}));
}

// A record passed on as it stands keeps the width of its lines; where its index turns out wrong
// while it is read, its lines are of other widths, and it is written again as a scan shows it.
TEST_F(SpliceTest, WritesAnUneditedRecordAgainWhereItsLinesTurnOutOfOtherWidths) {
  IndexedFasta features =
      open_by_index(">a\nACGT\nAC\nACGTAC\n>b\nGGGG\n", "a\t12\t3\t4\t5\nb\t4\t21\t4\t5\n");
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">i\nTT\n"));
  planned_again_where_records_change([&] {
    const EditPlan plan = splice_named_record(features, ist, "b", 1, 2, false);
    FastaOutput output(dir_.path("out.fa"), {});
    write_genome(output, features, ist, plan);
    OutputGroup outputs;
    output.add_to(outputs);
    outputs.commit();
  });
  EXPECT_EQ(ScratchDir::read(dir_.path("out.fa")), ">a\nACGTACACGTAC\n>b\nGTTGG\n");
}

// The plan names the cut positions and lengths that the chain and annotations build on.
TEST_F(SpliceTest, PlanGivesTheCutsAndLengths) {
  IndexedFasta features = IndexedFasta::open(dir_.write("in.fa", ">a\nACGTACGTAC\n"));
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">i\nTTTT\n"));
  const EditPlan replace = splice_first_records(features, ist, 3, 6);
  EXPECT_TRUE(replace.splice_repeated);
  ASSERT_EQ(replace.edited.size(), 1u);
  const EditedRecord& record = replace.edited.front();
  EXPECT_EQ(record.old_length, 10u);
  EXPECT_EQ(record.edits.front().insert_length, 4u);
  EXPECT_EQ(record.edits.front().cut_start, 3u);
  EXPECT_EQ(record.edits.front().cut_end, 6u);
  EXPECT_EQ(record.new_length(), 11u);
  const EditPlan doubled = splice_first_records(features, ist, -3, 2);
  EXPECT_EQ(doubled.edited.front().edits.front().cut_start, 7u);
  EXPECT_EQ(doubled.edited.front().edits.front().cut_end, 2u);
  EXPECT_EQ(doubled.edited.front().new_length(), 7u + 4u + 8u);
}

// Several edits on several records, each record's residues as the table says: insertions at
// one point in table order, a deletion at the start, an edit at the end, the minus strand.
TEST_F(SpliceTest, TableEditsEveryRecordItNames) {
  IndexedFasta features =
      IndexedFasta::open(dir_.write("in.fa", ">one\nACGTACGTAC\n>two x\nGGGGCCCC\n>three\nTTTT\n"));
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">a\nAAC\n>b\nGT\n"));
  const std::vector<TableEdit> table{
      {"two", 8, 8, "a", true, "", 1},  {"one", 2, 2, "a", false, "", 2},
      {"one", 0, 1, "", false, "", 3},  {"one", 2, 2, "b", false, "", 4},
      {"one", 2, 5, "b", false, "", 5}, {"two", 0, 0, "", false, "", 6},
  };
  const EditPlan plan = splice_by_table(features, ist, table, "t.tsv");
  EXPECT_FALSE(plan.splice_repeated);
  ASSERT_EQ(plan.edited.size(), 2u);
  const auto residues = [&](const EditedRecord& record) {
    std::string text;
    for (const SequencePiece& piece : pieces_of(record, features, ist)) {
      // Minus-strand pieces marked by brackets.
      if (piece.reverse_complement) text += '[';
      text += piece.file->residues(piece.record, piece.begin, piece.end);
      if (piece.reverse_complement) text += ']';
    }
    return text;
  };
  EXPECT_EQ(residues(plan.edited[0]), "CAACGTGTCGTAC");  // C, a, b, b, then on from residue 5
  EXPECT_EQ(plan.edited[0].new_length(), 10u - 1 + 3 + 2 + 2 - 3);
  EXPECT_EQ(residues(plan.edited[1]), "GGGGCCCC[AAC]");
  EXPECT_EQ(plan.edits_of(2), nullptr);
}

TEST_F(SpliceTest, TableErrorsNameTheLines) {
  IndexedFasta features = IndexedFasta::open(dir_.write("in.fa", ">one\nACGTACGTAC\n>two\nGGGG\n"));
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">a\nAAC\n"));
  const struct {
    std::vector<TableEdit> table;
    const char* message;
  } cases[] = {
      {{{"chr1", 0, 0, "a", false, "", 3}},
       "'t.tsv' line 3: '"
       "IN"
       "' holds no record 'chr1'; its records are 'one', 'two'"},
      {{{"one", 0, 0, "x", false, "", 2}},
       "'t.tsv' line 2: '"
       "INS"
       "' holds no record 'x'; its record is 'a'"},
      {{{"two", 1, 5, "a", false, "", 4}},
       "'t.tsv' line 4: the end (5) lies past the end of record 'two' (4 residues)"},
      {{{"one", 2, 6, "a", false, "gfp", 1}, {"one", 5, 8, "", false, "", 7}},
       "'t.tsv': the edits of line 1 ('gfp') and line 7 overlap on record 'one' (2-6 and 5-8)"},
      {{{"one", 2, 6, "", false, "", 1}, {"one", 4, 4, "a", false, "", 2}},
       "'t.tsv': the edits of line 1 and line 2 overlap on record 'one' (2-6 and 4-4)"},
      {{{"one", 2, 6, "", false, "", 1}, {"one", 2, 3, "a", false, "", 2}},
       "'t.tsv': the edits of line 1 and line 2 overlap on record 'one' (2-6 and 2-3)"},
  };
  for (const auto& c : cases) {
    std::string expected = c.message;
    for (const auto& [mark, file] : {std::pair<std::string, std::string>{"'INS'", "insert.fa"},
                                     std::pair<std::string, std::string>{"'IN'", "in.fa"}}) {
      const std::size_t at = expected.find(mark);
      // Appended: GCC 12 warns falsely (-Wrestrict) on "'" + std::string(...) at -O2.
      std::string quoted(1, '\'');
      quoted.append(dir_.path(file)).push_back('\'');
      if (at != std::string::npos) expected.replace(at, mark.size(), quoted);
    }
    try {
      splice_by_table(features, ist, c.table, "t.tsv");
      ADD_FAILURE() << "accepted: " << expected;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
  // Touching edits and insertions at the edge of a removed range agree.
  const std::vector<TableEdit> touching{{"one", 2, 6, "", false, "", 1},
                                        {"one", 6, 8, "a", false, "", 2},
                                        {"one", 2, 2, "a", false, "", 3},
                                        {"one", 8, 8, "a", false, "", 4}};
  EXPECT_EQ(splice_by_table(features, ist, touching, "t.tsv").edited.front().new_length(),
            10u - 4 - 2 + 9);
}

TEST_F(SpliceTest, NamedRecordIsFoundOrTheNamesAreListed) {
  IndexedFasta features = IndexedFasta::open(
      dir_.write("in.fa", ">chr1\nAC\n>chr2\nAC\n>chr3\nAC\n>chr4\nAC\n>chr5\nAC\n>chr6\nACGT\n"));
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">a\nAAC\n"));
  const EditPlan plan = splice_named_record(features, ist, "chr6", -1, -1, true);
  ASSERT_EQ(plan.edited.size(), 1u);
  EXPECT_EQ(plan.edited.front().record, 5u);
  EXPECT_EQ(plan.edited.front().edits.front().cut_start, 3u);
  EXPECT_TRUE(plan.edited.front().edits.front().reverse_complement);
  try {
    splice_named_record(features, ist, "6", 0, 0, false);
    ADD_FAILURE() << "found a record that is not there";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot edit record '6': '" + dir_.path("in.fa") +
                  "' holds no record '6'; its records are 'chr1', 'chr2', 'chr3', 'chr4', 'chr5' "
                  "and more");
  }
}

// Names from the files and the command line are shown with the bytes that cannot be shown
// escaped: a NUL no longer cuts the message, a control byte no longer reaches the terminal.
TEST_F(SpliceTest, MessagesEscapeTheBytesOfNamesThatCannotBeShown) {
  using namespace std::string_literals;
  using testing_support::error_of;
  const std::string input = dir_.write("in.fa", ">ok\nAC\n>b\x01z\nACGT\n");
  IndexedFasta features = IndexedFasta::open(input);
  IndexedFasta ist = IndexedFasta::open(dir_.write("insert.fa", ">a\nAAC\n"));
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "..." + std::string(...).
  const std::string records =
      in_quotes(input).append(" holds no record 'chr\\0x'; its records are 'ok', 'b\\x01z'");
  EXPECT_EQ(error_of([&] { splice_named_record(features, ist, "chr\0x"s, 0, 0, false); }),
            std::string("cannot edit record 'chr\\0x': ").append(records));
  const std::vector<TableEdit> unknown{{"chr\0x"s, 0, 0, "a", false, "", 2}};
  EXPECT_EQ(error_of([&] { splice_by_table(features, ist, unknown, "t\n.tsv"); }),
            std::string("'t\\n.tsv' line 2: ").append(records));
  const std::vector<TableEdit> overlapping{{"b\x01z", 0, 3, "", false, "del\tA", 1},
                                           {"b\x01z", 1, 2, "a", false, "ins\x7f", 2}};
  EXPECT_EQ(error_of([&] { splice_by_table(features, ist, overlapping, "t.tsv"); }),
            "'t.tsv': the edits of line 1 ('del\\tA') and line 2 ('ins\\x7f') overlap on record "
            "'b\\x01z' (0-3 and 1-2)");
}

}  // namespace
}  // namespace fasplice
