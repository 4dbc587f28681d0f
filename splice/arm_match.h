#pragma once

#include <cstdint>
#include <string>

#include "fasta/reader/indexed_fasta.h"

namespace fasplice {

// Where a pair of homology arms puts an edit: the residues [start, end) of `record` between the
// left arm's end and the right arm's start, on the minus strand where the arms match the reverse
// complement (positions count from 0 on the plus strand, as in a table of edits).
struct ArmPlace {
  std::size_t record = 0;
  std::string record_name;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool minus_strand = false;
};

// The arms: residues of each, and the most residues between them.
constexpr std::uint64_t kMinArmResidues = 20;
constexpr std::uint64_t kMaxArmResidues = 5000;
constexpr std::uint64_t kMaxArmGap = 100000;

// Finds the one place of `features` (only record `record_name` where it is not empty) where the
// first record of `arms` (the left arm) is followed, on one strand, by its second record (the
// right arm) at most kMaxArmGap residues after it, letter case aside. Reads each record once, in
// bounded memory. Throws Error where the arms file holds other than two records of kMinArmResidues
// to kMaxArmResidues residues each, and where no place or several are found, naming the first few
// places where each arm or pair matched.
ArmPlace find_arm_place(IndexedFasta& features, IndexedFasta& arms, const std::string& record_name);

}  // namespace fasplice
