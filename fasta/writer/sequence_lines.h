#pragma once

#include <cstdint>
#include <string_view>

#include "base/io/output_buffer.h"
#include "fasta/format/residue_sink.h"
#include "fasta/writer/split_every_60.h"

namespace fasplice {

// Lays residues out in lines of `residues_per_line` (kResiduesPerLine unless a record keeps its own
// width) as they arrive, block after block, whatever the line width they come in. Input lines of
// that width whose column lines up with the output's go out as they stand, line feeds included;
// others are cut and joined per line.
class SequenceLines : public ResidueSink {
 public:
  // With `count_invisible`, counts the residues outside visible ASCII (for the output's index).
  SequenceLines(OutputBuffer& output, bool count_invisible,
                std::uint64_t residues_per_line = kResiduesPerLine)
      : output_(output), count_invisible_(count_invisible), width_(residues_per_line) {}

  void take(const ResidueBlock& block) override;
  // Ends the last line; an empty sequence gives one empty line.
  void finish();

  std::uint64_t residues() const { return residues_; }
  std::uint64_t invisible_residues() const { return invisible_residues_; }

 private:
  void put(const char* residues, std::uint64_t count);
  // `residues` fit in the open line.
  void append_to_line(std::string_view residues);

  OutputBuffer& output_;
  const bool count_invisible_;
  const std::uint64_t width_;
  std::uint64_t column_ = 0;
  std::uint64_t residues_ = 0;
  std::uint64_t invisible_residues_ = 0;
};

}  // namespace fasplice
