#include "fasta/writer/sequence_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::read_file;
using testing_support::ScratchDirTest;

std::string residues_of(std::size_t count) {
  std::string residues(count, ' ');
  // Some residues outside visible ASCII, which the output's index must know of.
  for (std::size_t i = 0; i < count; ++i) residues[i] = "ACGTN\x01"[(i * 7 + i / 13) % 6];
  return residues;
}

// `residues` laid out as a file does: lines of `per_line`, each ending with `line_end`.
std::string as_lines(const std::string& residues, std::size_t per_line,
                     const std::string& line_end) {
  std::string bytes;
  for (std::size_t at = 0; at < residues.size(); at += per_line) {
    bytes += residues.substr(at, per_line) + line_end;
  }
  return bytes;
}

std::string in_lines_of_60(const std::string& residues) {
  return residues.empty() ? "\n" : as_lines(residues, 60, "\n");
}

class SequenceLinesTest : public ScratchDirTest {
 protected:
  // Feeds `before` as one contiguous block, then `residues` as blocks cut from their lines at
  // the given residue counts, and returns what reached the file.
  std::string write(const std::string& before, const std::string& residues, std::size_t per_line,
                    const std::string& line_end, std::size_t block_residues,
                    std::size_t out_per_line = kResiduesPerLine) {
    const std::string bytes = as_lines(residues, per_line, line_end);
    ReplacingFile file = ReplacingFile::create(path("out"));
    {
      OutputBuffer output(file);
      SequenceLines lines(output, true, out_per_line);
      if (!before.empty()) {
        lines.take(ResidueBlock{before.data(), before.size(), before.size(), 0, 0});
      }
      const std::size_t width = per_line + line_end.size();
      for (std::size_t begin = 0; begin < residues.size(); begin += block_residues) {
        const std::size_t count = std::min(block_residues, residues.size() - begin);
        const std::size_t column = begin % per_line;
        // The block's bytes up to its last residue, then a byte that must not be taken.
        const std::size_t from = begin / per_line * width + column;
        const std::size_t last =
            (begin + count - 1) / per_line * width + (begin + count - 1) % per_line;
        const std::string piece = bytes.substr(from, last + 1 - from) + "#";
        lines.take(ResidueBlock{piece.data(), count, per_line - column, per_line, line_end.size()});
      }
      lines.finish();
      EXPECT_EQ(lines.residues(), before.size() + residues.size());
      EXPECT_EQ(lines.invisible_residues(),
                std::count(before.begin(), before.end(), '\x01') +
                    std::count(residues.begin(), residues.end(), '\x01'));
      output.flush();
    }
    file.commit();
    return read_file(path("out"));
  }
};

// Whatever the input's line width, line ends, the column where it joins and the size of the
// blocks it comes in, the output is the residues in lines of 60.
TEST_F(SequenceLinesTest, LaysOutEveryInputGeometryInLinesOf60) {
  for (std::size_t per_line : {1, 7, 59, 60, 61, 80, 1000}) {
    for (const std::string line_end : {"\n", "\r\n"}) {
      for (std::size_t before : {0, 1, 23, 59, 60, 61}) {
        for (std::size_t block : {1, 60, 61, 997, 100000}) {
          SCOPED_TRACE(std::to_string(per_line) + " a line, " + std::to_string(line_end.size()) +
                       "-byte ends, joining after " + std::to_string(before) + ", blocks of " +
                       std::to_string(block));
          const std::string head = residues_of(before);
          for (std::size_t total : {7320, 7321}) {  // the last output line full or not
            const std::string residues = residues_of(total + before).substr(before);
            ASSERT_EQ(write(head, residues, per_line, line_end, block),
                      in_lines_of_60(head + residues));
          }
        }
      }
    }
  }
}

// Lines of 60 out of step with the output's, over several output chunks and read blocks: each
// output line joins two input lines, up to the last bytes of a block and of a chunk.
TEST_F(SequenceLinesTest, JoinsShiftedLinesAcrossChunksAndBlocks) {
  for (std::size_t before : {1, 30, 59}) {
    for (std::size_t block : {4099, 65537, 1000000}) {
      SCOPED_TRACE("joining after " + std::to_string(before) + ", blocks of " +
                   std::to_string(block));
      const std::string head = residues_of(before);
      const std::string residues = residues_of(200001 + before).substr(before);
      ASSERT_EQ(write(head, residues, 60, "\n", block), in_lines_of_60(head + residues));
    }
  }
}

// A record that keeps its own width: lines of that width, however long, from blocks of any size
// and from residues that come without line ends.
TEST_F(SequenceLinesTest, LaysOutLinesOfTheWidthAsked) {
  for (std::size_t width : {1, 7, 61, 100000}) {
    for (std::size_t block : {1, 997, 1000000}) {
      for (std::size_t before : {0, 5}) {
        SCOPED_TRACE(std::to_string(width) + " a line, blocks of " + std::to_string(block));
        const std::string head = residues_of(before);
        const std::string residues = residues_of(150001 + before).substr(before);
        ASSERT_EQ(write(head, residues, width, "\n", block, width),
                  as_lines(head + residues, width, "\n"));
      }
    }
  }
}

TEST_F(SequenceLinesTest, EmptySequenceIsOneEmptyLine) {
  EXPECT_EQ(write("", "", 60, "\n", 60), "\n");
}

}  // namespace
}  // namespace fasplice
