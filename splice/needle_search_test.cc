#include "splice/needle_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace fasplice {
namespace {

using Positions = std::vector<std::vector<std::uint64_t>>;

// Every start of each needle in `record`, one position after another.
Positions found_one_by_one(const std::string& record, const std::vector<std::string>& needles) {
  std::string folded(record.size(), ' ');
  std::ranges::transform(record, folded.begin(), folded_residue);
  Positions found(needles.size());
  for (std::size_t j = 0; j < needles.size(); ++j) {
    std::string needle(needles[j].size(), ' ');
    std::ranges::transform(needles[j], needle.begin(), folded_residue);
    for (auto at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + 1)) {
      found[j].push_back(at);
    }
  }
  return found;
}

// A record of mixed case, more than two windows of the search long, handed over in blocks of
// lines of 61 residues ending in "\r\n", the blocks cut at odd places.
TEST(NeedleSearch, FindsWhatASearchPositionByPositionFinds) {
  std::mt19937 generator(7);
  std::string record(700001, 'A');
  for (char& residue : record) residue = "ACGTacgtN"[generator() % 9];
  // The first needle planted, overlapping itself, across the first window's end, and often.
  for (std::size_t at : {std::size_t{262140}, std::size_t{262144}})
    record.replace(at, 8, "AcGtAcGt");
  for (std::size_t at = 1000; at < record.size() - 8; at += 13997)
    record.replace(at, 8, "acgtACGT");
  const std::vector<std::string> needles = {
      "ACGTACGT",                       // often
      record.substr(262140, 300),       // across the first window's end
      record.substr(700001 - 20),       // the record's last residues
      record.substr(0, 25),             // its first
      "ttttttttttttttttttttttttttttt",  // nowhere, likely
  };
  constexpr std::size_t kLine = 61;
  std::string bytes;
  for (std::size_t at = 0; at < record.size(); at += kLine) {
    bytes += record.substr(at, kLine) + "\r\n";
  }
  Positions found(needles.size());
  NeedleSearch search(needles, [&found](std::uint64_t searched_from, const Positions& window) {
    for (std::size_t j = 0; j < window.size(); ++j) {
      for (std::uint64_t position : window[j]) {
        EXPECT_GE(position, searched_from);
        found[j].push_back(position);
      }
    }
  });
  search.start_record();
  std::size_t residue = 0;
  for (std::size_t residues : {1u, 60u, 61u, 1000u, 262144u, 5u}) {
    for (std::size_t round = 0; round < 2 && residue < record.size(); ++round) {
      const std::size_t count = std::min(residues, record.size() - residue);
      ResidueBlock block;
      block.bytes = bytes.data() + residue / kLine * (kLine + 2) + residue % kLine;
      block.residues = count;
      block.first_line_residues = kLine - residue % kLine;
      block.residues_per_line = kLine;
      block.line_end_bytes = 2;
      search.take(block);
      residue += count;
    }
  }
  ResidueBlock rest{bytes.data() + residue / kLine * (kLine + 2) + residue % kLine,
                    record.size() - residue, kLine - residue % kLine, kLine, 2};
  search.take(rest);
  search.finish_record();
  const Positions expected = found_one_by_one(record, needles);
  EXPECT_GT(expected[0].size(), 50u);
  EXPECT_EQ(expected[1], std::vector<std::uint64_t>{262140});
  EXPECT_EQ(expected[2], std::vector<std::uint64_t>{700001 - 20});
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace fasplice
