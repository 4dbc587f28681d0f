#include "base/io/output_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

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

// Collects what a compressor in front of the file would take.
class CollectingSink final : public ByteSink {
 public:
  void write(const char* data, std::size_t size) override { bytes.append(data, size); }
  std::string bytes;
};

// Pieces of every kind and size, from one byte to several buffers, in a seeded random mix: they
// reach the file, or the sink in front of it, whole and in order, and every byte is counted, for
// each largest buffer size (the lift's and the writer's among them).
TEST_F(OutputBufferTest, PiecesOfEverySizeArriveInOrder) {
  for (const std::size_t largest :
       {std::size_t{4} << 10, std::size_t{256} << 10, OutputBuffer::kBytes}) {
    for (const bool through_sink : {false, true}) {
      SCOPED_TRACE(testing::Message() << largest << (through_sink ? " through a sink" : ""));
      std::mt19937_64 random(largest);
      std::string expected;
      CollectingSink sink;
      ReplacingFile file = ReplacingFile::create(path("pieces"));
      OutputBuffer out(file, through_sink ? &sink : nullptr, largest);
      while (expected.size() < 8 * largest + 12345) {
        const std::size_t size = random() % 8 == 0 ? random() % (2 * largest) : random() % 100;
        const char byte = static_cast<char>('a' + random() % 26);
        switch (random() % 4) {
          case 0:
            out.append(std::string(size, byte));
            expected.append(size, byte);
            break;
          case 1:
            out.append(byte);
            expected += byte;
            break;
          case 2:
            std::memset(out.room_for(size % 512), byte, size % 512);
            out.added(size % 512);
            expected.append(size % 512, byte);
            break;
          default:
            out.append_number(size);
            expected += std::to_string(size);
            break;
        }
        ASSERT_EQ(out.bytes_given(), expected.size());
      }
      out.flush();
      file.commit();
      EXPECT_TRUE((through_sink ? sink.bytes : read_file(path("pieces"))) == expected);
      if (through_sink) {
        EXPECT_EQ(read_file(path("pieces")), "");
      }
    }
  }
}

}  // namespace
}  // namespace fasplice
