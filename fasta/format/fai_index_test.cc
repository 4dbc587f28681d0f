#include "fasta/format/fai_index.h"

#include <gtest/gtest.h>

#include <string>

namespace fasplice {
namespace {

TEST(FaiIndexTest, ReadsBackWhatItWrites) {
  const std::vector<FaiRecord> records = {{"chr1", 100, 6, 60, 61},
                                          {"", 0, 170, 0, 0},  // an empty name is a name
                                          {"chr 2\r", 18446744073709551615u, 7, 80, 82}};
  const std::string text = format_fai(records);
  EXPECT_EQ(text,
            "chr1\t100\t6\t60\t61\n\t0\t170\t0\t0\nchr 2\r\t18446744073709551615\t7\t80\t82\n");
  const auto parsed = parse_fai(text);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ((*parsed)[i].name, records[i].name);
    EXPECT_EQ((*parsed)[i].residue_count, records[i].residue_count);
    EXPECT_EQ((*parsed)[i].offset, records[i].offset);
    EXPECT_EQ((*parsed)[i].residues_per_line, records[i].residues_per_line);
    EXPECT_EQ((*parsed)[i].bytes_per_line, records[i].bytes_per_line);
  }
  ASSERT_TRUE(parse_fai("").has_value());
  EXPECT_TRUE(parse_fai("")->empty());
}

// Anything else is a damaged index, to be rebuilt rather than trusted.
TEST(FaiIndexTest, RefusesAnythingButFiveColumnsOfWhichFourAreNumbers) {
  for (const std::string text : {
           "chr1\t100\t6\t60\t61",                     // no line feed at the end
           "chr1\t100\t6\t60\t61\r\n",                 // a carriage return before it
           "chr1\t100\t6\t60\t61\n\n",                 // a blank line
           "chr1\t100\t6\t60\n",                       // four columns
           "chr1\t100\t6\t60\t61\t0\n",                // six
           "chr1\t100\t6\t60\t\n",                     // an empty number
           "chr1\t-1\t6\t60\t61\n",                    // a sign
           "chr1\t1x\t6\t60\t61\n",                    // a number and more
           "chr1\t100\t 6\t60\t61\n",                  // a space
           "chr1\t18446744073709551616\t6\t60\t61\n",  // past 64 bits
           "chr1\t100\t6\t60\t61\nchr2\t1\t2\t3\n",    // a good line, then a bad one
       }) {
    EXPECT_FALSE(parse_fai(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace fasplice
