#pragma once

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

// Takes the residues of a range, block after block, in order.
class ResidueSink {
 public:
  virtual ~ResidueSink() = default;
  virtual void take(const ResidueBlock& block) = 0;
};

}  // namespace fasplice
