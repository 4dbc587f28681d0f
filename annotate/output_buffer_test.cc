#include "annotate/output_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::read_file;
using testing_support::ScratchDirTest;

class OutputBufferTest : public ScratchDirTest {};

// Every length of number, the edges of the 8-digit halves, and enough numbers to cross the end
// of the buffer many times (a number is never split or lost there).
TEST_F(OutputBufferTest, NumbersAreWrittenAsTheirDecimalDigits) {
  std::vector<std::uint64_t> numbers = {0,
                                        1,
                                        9,
                                        10,
                                        99,
                                        100,
                                        101,
                                        1000,
                                        9999,
                                        10000,
                                        12345678,
                                        99999999,
                                        100000000,
                                        100000001,
                                        1642394000,
                                        9999999999999999,
                                        10000000000000000,
                                        std::uint64_t{1} << 62,
                                        std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t power = 1; power <= 1000000000000000000u; power *= 10) {
    numbers.push_back(power - 1);
    numbers.push_back(power);
    numbers.push_back(power + 7);
  }
  std::string expected;
  {
    ReplacingFile file = ReplacingFile::create(path("numbers"));
    OutputBuffer out(file);
    for (std::uint64_t round = 0; round < 3000; ++round) {
      for (std::uint64_t number : numbers) {
        // Later rounds add their number, which moves the last digits (never past the largest).
        const std::uint64_t value = number < (std::uint64_t{1} << 63) ? number + round : number;
        out.append_number(value);
        out.append(' ');
        expected += std::to_string(value) + ' ';
      }
    }
    out.flush();
    file.commit();
  }
  ASSERT_GT(expected.size(), 1u << 20);
  EXPECT_EQ(read_file(path("numbers")), expected);
}

}  // namespace
}  // namespace fasplice
