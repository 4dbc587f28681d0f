/*
 * Compares the text that make_chains writes with chains worked out by hand, then checks it in two
 * independent ways. One reads forward and undo chains back into blocks and maps each position
 * there and back. The other has bcftools write the chain of the same edit and compares the fields,
 * and is skipped where bcftools is not installed. Edits are given as half-open bounds in the old
 * record and a length put in.
 */
#include "edit/chain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_plans.h"

namespace fasplice {
namespace {

using testing_support::edit_of;
using testing_support::plan_of;
using testing_support::repeated_splice_plan;

// The plan names chr2 as a further record beside chr1. Only chr1 gets a chain, so the single
// chains expected below also show that chr2 has none.
EditPlan splice_of(std::uint64_t old_length, std::uint64_t start, std::uint64_t end,
                   std::uint64_t insert_length) {
  return repeated_splice_plan("chr1", old_length, start, end, insert_length, {"chr2"});
}

// chr1 (20): [2, 4) deleted, 3 put in at 10, two insertions at 15 (one gap), an insertion at 20;
// chr2 (8) unedited; chr3 (5) replaced whole; chr4 (12): an insertion at 0 and [10, 12) replaced;
// chr5 has no residues.
EditPlan several_records_plan() {
  // The new lengths follow from the edits: chr1 has 20 - 2 + 3 + 1 + 2 + 4 = 28 residues and chr4
  // has 12 + 2 - 2 + 1 = 13.
  return plan_of({{"chr1", 20}, {"chr2", 8}, {"chr3", 5}, {"chr4", 12}, {"chr5", 0}},
                 {{"chr1",
                   {edit_of(2, 4, 0), edit_of(10, 10, 3), edit_of(15, 15, 1), edit_of(15, 15, 2),
                    edit_of(20, 20, 4)}},
                  {"chr3", {edit_of(0, 5, 7)}},
                  {"chr4", {edit_of(0, 0, 2), edit_of(10, 12, 1)}}});
}

struct ChainCase {
  const char* name;
  EditPlan edit;
  // Null where only the mapping back and forth is checked, not the text.
  const char* chain;
};

TEST(ChainTest, WritesOneChainOfTheAlignedBlocks) {
  // The first case reads so: 3 residues align, then 3 old ones stand against 4 new ones, then 4
  // align. The score is 3 + 4 = 7, and the sizes are 10 and 10 - 3 + 4 = 11.
  const ChainCase cases[] = {
      // ACGTACGTAC with [3, 6) replaced by TTTT.
      {"replacement", splice_of(10, 3, 6, 4),
       "chain 7 chr1 10 + 0 10 chr1 11 + 0 11 1\n3 3 4\n4\n\n"},
      {"replacement at the start", splice_of(10, 0, 3, 4),
       "chain 7 chr1 10 + 3 10 chr1 11 + 4 11 1\n7\n\n"},
      {"replacement at the end", splice_of(10, 7, 10, 4),
       "chain 7 chr1 10 + 0 7 chr1 11 + 0 7 1\n7\n\n"},
      {"insertion at the start", splice_of(10, 0, 0, 4),
       "chain 10 chr1 10 + 0 10 chr1 14 + 4 14 1\n10\n\n"},
      {"insertion at the end", splice_of(10, 10, 10, 4),
       "chain 10 chr1 10 + 0 10 chr1 14 + 0 10 1\n10\n\n"},
      {"deletion", splice_of(10, 2, 5, 0), "chain 7 chr1 10 + 0 10 chr1 7 + 0 7 1\n2 3 0\n5\n\n"},
      {"nothing changes", splice_of(10, 5, 5, 0),
       "chain 10 chr1 10 + 0 10 chr1 10 + 0 10 1\n10\n\n"},
      // Residues [3, 6) stand twice: the first copy aligns, the insert and the second copy are a
      // gap in the target alone.
      {"start past end", splice_of(10, 6, 3, 4),
       "chain 10 chr1 10 + 0 10 chr1 17 + 0 17 1\n6 0 7\n4\n\n"},
      {"start past end at the record's end", splice_of(10, 10, 3, 2),
       "chain 10 chr1 10 + 0 10 chr1 19 + 0 10 1\n10\n\n"},
      {"substitution", splice_of(10, 3, 6, 3), "chain 10 chr1 10 + 0 10 chr1 10 + 0 10 1\n10\n\n"},
      {"substitution at the start", splice_of(10, 0, 1, 1),
       "chain 10 chr1 10 + 0 10 chr1 10 + 0 10 1\n10\n\n"},
      {"substitution of the whole record", splice_of(10, 0, 10, 10),
       "chain 10 chr1 10 + 0 10 chr1 10 + 0 10 1\n10\n\n"},
  };
  // In "start past end" the new record is [0, 6), 4 inserted residues and [3, 10), 17 in all. The
  // first copy aligns up to 6, so the gap is 4 + 3 = 7 and the last 4 residues align.
  for (const ChainCase& test : cases) {
    SCOPED_TRACE(test.name);
    const ChainFile chain = make_chains(test.edit);
    ASSERT_TRUE(chain.text.has_value());
    EXPECT_EQ(*chain.text, test.chain);
    EXPECT_TRUE(chain.reasons_for_none.empty());
  }
}

TEST(ChainTest, NoChainWhenNoResidueAligns) {
  // Ten residues replaced by 4 leave no block, while ten replaced by 10 count as a substitution
  // and align whole, as the test above shows.
  const ChainFile replaced = make_chains(splice_of(10, 0, 10, 4));
  EXPECT_FALSE(replaced.text.has_value());
  EXPECT_EQ(
      replaced.reasons_for_none,
      std::vector<std::string>{
          "the whole of record 'chr1' is replaced: no residue of it stands in the new record"});
  // No block has residues here either, but the record's length of 0 is tested first and gives the
  // reason.
  const ChainFile empty = make_chains(splice_of(0, 0, 0, 4));
  EXPECT_FALSE(empty.text.has_value());
  EXPECT_EQ(empty.reasons_for_none,
            std::vector<std::string>{"record 'chr1' has no residues: nothing aligns"});
}

TEST(ChainTest, OneChainPerRecordWithAGapPerEdit) {
  // chr1 has blocks of 2, 6, 5 and 5, 18 in all. The insertions of 1 and 2 at 15 make one gap of
  // 3, and the 4 residues put in at 20 lie after the last block, so the query ends at 24 of 28.
  // chr4 gets ID 3, as chr3 has no chain.
  const ChainFile chains = make_chains(several_records_plan());
  ASSERT_TRUE(chains.text.has_value());
  EXPECT_EQ(*chains.text,
            "chain 18 chr1 20 + 0 20 chr1 28 + 0 24 1\n2 2 0\n6 0 3\n5 0 3\n5\n\n"
            "chain 8 chr2 8 + 0 8 chr2 8 + 0 8 2\n8\n\n"
            "chain 10 chr4 12 + 0 10 chr4 13 + 2 12 3\n10\n\n");
  EXPECT_EQ(chains.reasons_for_none,
            (std::vector<std::string>{
                "the whole of record 'chr3' is replaced: no residue of it stands in the new record",
                "record 'chr5' has no residues: nothing aligns"}));
}

// The chains of a file as a liftOver-style tool reads them: per target record, its size, the
// query's name and size, and the aligned blocks, each checked against the header's ends.
struct ReadChain {
  std::uint64_t target_size = 0, query_size = 0;
  std::string query;
  struct Block {
    std::uint64_t target, query, size;
  };
  std::vector<Block> blocks;
};

std::map<std::string, ReadChain> read_chains(const std::string& text) {
  std::map<std::string, ReadChain> chains;
  std::istringstream in(text);
  // Each pass takes one header and, in the inner loop, its block lines up to the blank line that
  // ends the chain.
  for (std::string line; std::getline(in, line);) {
    std::istringstream header(line);
    std::string word, target, target_strand, query_strand;
    std::uint64_t score, target_start, target_end, query_start, query_end, id;
    ReadChain chain;
    header >> word >> score >> target >> chain.target_size >> target_strand >> target_start >>
        target_end >> chain.query >> chain.query_size >> query_strand >> query_start >> query_end >>
        id;
    EXPECT_EQ(word, "chain") << line;
    EXPECT_EQ(target_strand + query_strand, "++") << line;
    std::uint64_t t = target_start, q = query_start;
    for (std::string block; std::getline(in, block) && !block.empty();) {
      std::istringstream fields(block);
      std::uint64_t size = 0, dt = 0, dq = 0;
      fields >> size;
      chain.blocks.push_back({t, q, size});
      t += size;
      q += size;
      // A chain's last line has a size alone, so reading the gaps fails and neither position moves
      // past the block.
      if (fields >> dt >> dq) {
        t += dt;
        q += dq;
      }
    }
    // The sizes and gaps must add up to the header's ends: for the lines "3 3 4" and "4" from 0,
    // the target gives 3 + 3 + 4 = 10 and the query 3 + 4 + 4 = 11.
    EXPECT_EQ(t, target_end) << line;
    EXPECT_EQ(q, query_end) << line;
    EXPECT_LE(target_end, chain.target_size) << line;
    EXPECT_LE(query_end, chain.query_size) << line;
    EXPECT_TRUE(chains.emplace(target, std::move(chain)).second) << "two chains for " << target;
  }
  return chains;
}

// Where `position` of `record` lands through `chains`, if it is aligned.
std::optional<std::uint64_t> mapped(const std::map<std::string, ReadChain>& chains,
                                    const std::string& record, std::uint64_t position) {
  const auto chain = chains.find(record);
  if (chain == chains.end()) return std::nullopt;
  for (const ReadChain::Block& block : chain->second.blocks) {
    // With [3, 6) replaced by 4 residues, position 8 lies in the block [6, 10) and maps to 7 + 2 =
    // 9, while position 4 lies in the gap and maps nowhere.
    if (position >= block.target && position < block.target + block.size) {
      return block.query + (position - block.target);
    }
  }
  return std::nullopt;
}

// Every position that the chain maps, the undo chain maps back to where it was, and the other way
// round; positions that one leaves unmapped the other does not reach; the sizes are exchanged.
TEST(ChainTest, TheUndoChainMapsEveryAlignedPositionBack) {
  const ChainCase cases[] = {
      {"replacement", splice_of(10, 3, 6, 4),
       "chain 7 chr1 11 + 0 11 chr1 10 + 0 10 1\n3 4 3\n4\n\n"},
      {"insertion at the start", splice_of(10, 0, 0, 4),
       "chain 10 chr1 14 + 4 14 chr1 10 + 0 10 1\n10\n\n"},
      {"deletion", splice_of(10, 2, 5, 0), "chain 7 chr1 7 + 0 7 chr1 10 + 0 10 1\n2 0 3\n5\n\n"},
      {"start past end", splice_of(10, 6, 3, 4),
       "chain 10 chr1 17 + 0 17 chr1 10 + 0 10 1\n6 7 0\n4\n\n"},
      {"replacement at the end", splice_of(10, 7, 10, 4), nullptr},
      {"substitution", splice_of(10, 3, 6, 3), nullptr},
      {"several records", several_records_plan(), nullptr},
  };
  for (const ChainCase& test : cases) {
    SCOPED_TRACE(test.name);
    const ChainFile forward = make_chains(test.edit);
    const ChainFile undo = make_chains(test.edit, ChainDirection::kNewToOld);
    ASSERT_TRUE(forward.text && undo.text);
    if (test.chain != nullptr) {
      EXPECT_EQ(*undo.text, test.chain);
    }
    EXPECT_EQ(undo.reasons_for_none, forward.reasons_for_none);
    const auto to_new = read_chains(*forward.text);
    const auto to_old = read_chains(*undo.text);
    ASSERT_EQ(to_old.size(), to_new.size());
    std::uint64_t aligned = 0;
    for (const auto& [record, chain] : to_new) {
      SCOPED_TRACE(record);
      // The forward chain's query is the undo chain's target. Without this stop, `at` below would
      // throw.
      ASSERT_TRUE(to_old.contains(chain.query));
      EXPECT_EQ(to_old.at(chain.query).target_size, chain.query_size);
      EXPECT_EQ(to_old.at(chain.query).query_size, chain.target_size);
      for (std::uint64_t old_position = 0; old_position < chain.target_size; ++old_position) {
        const auto new_position = mapped(to_new, record, old_position);
        if (!new_position) continue;
        ++aligned;
        EXPECT_EQ(mapped(to_old, chain.query, *new_position), old_position) << old_position;
      }
      for (std::uint64_t new_position = 0; new_position < chain.query_size; ++new_position) {
        const auto old_position = mapped(to_old, chain.query, new_position);
        if (old_position) {
          EXPECT_EQ(mapped(to_new, record, *old_position), new_position);
        }
      }
    }
    // Without this, chains that map nothing would pass both loops.
    EXPECT_GT(aligned, 0u);
  }
}

TEST(ChainTest, SubstitutionsAlignInsideTheirBlocks) {
  // chr1 (20): [2, 3) substituted beside the deletion [3, 5), 3 put in at 10 before [10, 12)
  // is substituted, [15, 18) substituted. chr2 (10): 1 put in at 5 and [5, 6) deleted: two
  // edits that keep the length, one gap.
  const EditPlan plan = plan_of({{"chr1", 20}, {"chr2", 10}},
                                {{"chr1",
                                  {edit_of(2, 3, 1), edit_of(3, 5, 0), edit_of(10, 10, 3),
                                   edit_of(10, 12, 2), edit_of(15, 18, 3)}},
                                 {"chr2", {edit_of(5, 5, 1), edit_of(5, 6, 0)}}});
  // chr1 keeps 3 residues, one of them substituted, loses 2, keeps 5, gains 3 and keeps 10: 18
  // aligned, 21 long. In chr2 the insertion and the deletion at 5 are separate edits, so they make
  // a gap of 1 on both sides although the length stays 10.
  const ChainFile chains = make_chains(plan);
  ASSERT_TRUE(chains.text.has_value());
  EXPECT_EQ(*chains.text,
            "chain 18 chr1 20 + 0 20 chr1 21 + 0 21 1\n3 2 0\n5 0 3\n10\n\n"
            "chain 9 chr2 10 + 0 10 chr2 10 + 0 10 2\n5 1 1\n4\n\n");
}

// bcftools consensus -c writes the chain of a VCF's edit; a one-line VCF that replaces the same
// residues (after an anchor residue, as VCF wants) must give the same chain, field by field.
class BcftoolsChainTest : public testing_support::ScratchDirTest {};

// Splits at spaces, tabs and newlines alike, so that layout does not count in the comparison.
std::vector<std::string> fields_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// bcftools ends a chain whose edit reaches the record's end with an empty block ("... dt dq",
// then "0"); ours ends at the last aligned residue. Drops that block and its gap from the fields.
std::vector<std::string> without_empty_last_block(std::vector<std::string> fields) {
  constexpr std::size_t kHeaderFields = 13, kTargetEnd = 6, kQueryEnd = 11;
  // The shortest chain to be cut has the 13 header fields, a size, two gaps and the 0, so 17
  // fields.
  if (fields.size() < kHeaderFields + 4 || fields.back() != "0") return fields;
  // With [30, 40) replaced by AAA the block lines are "30 10 3" and "0": the last three fields go,
  // the target end falls from 40 to 30 and the query end from 33 to 30.
  const std::uint64_t target_gap = std::stoull(fields[fields.size() - 3]);
  const std::uint64_t query_gap = std::stoull(fields[fields.size() - 2]);
  fields.resize(fields.size() - 3);
  fields[kTargetEnd] = std::to_string(std::stoull(fields[kTargetEnd]) - target_gap);
  fields[kQueryEnd] = std::to_string(std::stoull(fields[kQueryEnd]) - query_gap);
  return fields;
}

TEST_F(BcftoolsChainTest, SameChainAsBcftoolsConsensus) {
  if (std::system("command -v bcftools >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bcftools is not installed (Debian package bcftools)";
  }
  const std::string old_residues = "ACGTACGTACGGATTACAGATTACACCCGGGTTTAAACCG";
  struct VcfCase {
    std::uint64_t start, end;
    std::string insert;
  };
  // A start must be at least 1, as the anchor is the residue before it. The cases cover
  // replacements, an insertion, a deletion, substitutions and edits that reach the record's end.
  const VcfCase cases[] = {{3, 6, "TTTT"}, {10, 20, "G"},   {10, 10, "CCAT"},
                           {5, 25, ""},    {30, 40, "AAA"}, {1, 39, "GGGGGG"},
                           {3, 6, "CAT"},  {20, 21, "C"},   {37, 40, "GTA"}};
  for (const VcfCase& test : cases) {
    const std::string bounds = std::to_string(test.start) + ", " + std::to_string(test.end);
    SCOPED_TRACE(testing::Message() << "[" << bounds << ") by '" << test.insert << "'");
    // VCF counts positions from 1, so the anchor at index start - 1 has a POS equal to start. For
    // [3, 6) replaced by TTTT that gives POS 3, REF GTAC and ALT GTTTT. The anchor also keeps REF
    // and ALT from being empty for an insertion or a deletion.
    const std::string anchor = old_residues.substr(test.start - 1, 1);
    const std::string vcf =
        "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=40>\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
        "chr1\t" +
        std::to_string(test.start) + "\t.\t" + anchor +
        old_residues.substr(test.start, test.end - test.start) + "\t" + anchor + test.insert +
        "\t.\tPASS\t.\n";
    scratch_.write("old.fa", ">chr1\n" + old_residues + "\n");
    scratch_.write("edit.vcf", vcf);
    // The cases reuse the same file names, so -f lets bgzip and the index replace what the case
    // before left.
    const std::string command = "cd '" + folder_ +
                                "' && bgzip -f edit.vcf && bcftools index -f edit.vcf.gz && "
                                "bcftools consensus -f old.fa -c chain.txt edit.vcf.gz > new.fa "
                                "2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const ChainFile ours = make_chains(splice_of(40, test.start, test.end, test.insert.size()));
    ASSERT_TRUE(ours.text.has_value());
    EXPECT_EQ(fields_of(*ours.text),
              without_empty_last_block(fields_of(scratch_.read(path("chain.txt")))))
        << "ours:\n"
        << *ours.text << "bcftools:\n"
        << scratch_.read(path("chain.txt"));
  }
}

}  // namespace
}  // namespace fasplice
