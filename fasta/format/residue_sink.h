#pragma once

#include <algorithm>
#include <cstdint>

namespace fasplice {

// A run of residues as it stands in a file, line ends included, handed over without copying. The
// reader has checked that every line end inside it stands where the layout says and that no
// other line feed or carriage return is among the residues.
//
// bytes: [first_line_residues residues][line end] then lines of [residues_per_line residues][line
// end], the last line cut where the run ends. first_line_residues >= residues means that no line
// end falls inside the run.
struct ResidueBlock {
  const char* bytes = nullptr;
  std::uint64_t residues = 0;
  std::uint64_t first_line_residues = 0;
  std::uint64_t residues_per_line = 0;
  std::uint64_t line_end_bytes = 0;  // 1 for "\n", 2 for "\r\n"
};

// Calls run(bytes, count) for each run of residues of `block` between its line ends, in order.
template <typename Run>
void for_each_residue_run(const ResidueBlock& block, Run&& run) {
  const char* bytes = block.bytes;
  std::uint64_t left = block.residues;
  std::uint64_t line = std::min(left, block.first_line_residues);
  while (left > 0) {
    run(bytes, line);
    bytes += line + block.line_end_bytes;
    left -= line;
    line = std::min(left, block.residues_per_line);
  }
}

// Takes the residues of a range, block after block, in order.
class ResidueSink {
 public:
  virtual ~ResidueSink() = default;
  virtual void take(const ResidueBlock& block) = 0;
};

}  // namespace fasplice
