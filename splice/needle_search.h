#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fasta/format/residue_sink.h"

namespace fasplice {

// Letters in lower case, every other character as it is: how the search compares residues.
char folded_residue(char residue);

// Finds every exact occurrence, letter case aside, of a few needles in one record's residues,
// streamed block by block (line ends skipped), in memory bounded by the window it searches at a
// time and the longest needle. A needle holds at least kMinNeedle residues.
//
// Each window is sifted first: a position stays a candidate only where the residues at a few
// fixed offsets of a needle match, which whole-window loops test many positions at a time; the
// candidates are then compared in full.
class NeedleSearch : public ResidueSink {
 public:
  static constexpr std::size_t kMinNeedle = 8;
  // The positions (from 0, in the record) where each needle starts, in order, by needle: those
  // found in one window, handed over before the next window is searched; no needle starts before
  // `searched_from` in this window or any later one.
  using Found = std::function<void(std::uint64_t searched_from,
                                   const std::vector<std::vector<std::uint64_t>>& found)>;

  NeedleSearch(const std::vector<std::string>& needles, Found found);

  // Before the first block of a record.
  void start_record();
  void take(const ResidueBlock& block) override;
  // After the last block of a record: searches what is left of it.
  void finish_record();

 private:
  static constexpr int kAnchors = 6;
  struct Needle {
    std::string residues;  // folded
    std::size_t offsets[kAnchors];
    char anchors[kAnchors];
  };

  void append(const char* residues, std::size_t count);
  // Searches the window: every start where the longest needle fits, or at the record's end,
  // every start where each needle fits.
  void search(bool record_end);
  void sift(std::size_t from, std::size_t to, std::uint8_t* marks) const;

  std::vector<Needle> needles_;
  std::size_t longest_ = 0;
  Found found_;
  std::vector<char> window_;
  std::size_t filled_ = 0;
  std::uint64_t window_start_ = 0;  // the record position of window_[0]
  std::vector<std::vector<std::uint64_t>> hits_;
};

}  // namespace fasplice
