#include "fasta/format/byte_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace fasplice {
namespace {

// Lengths around the 16-byte lanes and around the 255 steps after which the lanes are summed,
// where a wrong tail or an overflowing lane would show; bytes drawn so that line ends, bytes below
// and above visible ASCII, and bytes from 0x80 are common.
TEST(ByteCountsTest, AgreeWithCountingOneByteAtATime) {
  std::mt19937 random(7);
  const char kCommon[] = {'\n', '\r', ' ', '\x00', '\x7f', '\x80', '\xff', '!', '~', 'A'};
  for (std::size_t size : {0, 1, 15, 16, 17, 31, 33, 255 * 16 - 1, 255 * 16, 255 * 16 + 1,
                           255 * 16 * 3 + 7, 100'003}) {
    std::string bytes(size, 'A');
    for (char& byte : bytes) {
      byte = random() % 2 ? kCommon[random() % sizeof kCommon] : static_cast<char>(random());
    }
    std::size_t line_feeds = 0;
    std::size_t carriage_returns = 0;
    std::size_t invisible = 0;
    for (unsigned char byte : bytes) {
      line_feeds += byte == '\n';
      carriage_returns += byte == '\r';
      invisible += byte < 0x21 || byte > 0x7e;
    }
    for (const auto& [name, counts] :
         {std::pair{"widest", count_line_ends(bytes.data(), bytes.size())},
          std::pair{"narrow", byte_counts::count_line_ends_narrow(bytes.data(), bytes.size())}}) {
      EXPECT_EQ(counts.line_feeds, line_feeds) << name << ", size " << size;
      EXPECT_EQ(counts.carriage_returns, carriage_returns) << name << ", size " << size;
    }
    EXPECT_EQ(count_invisible(bytes.data(), bytes.size()), invisible) << "size " << size;
    EXPECT_EQ(byte_counts::count_invisible_narrow(bytes.data(), bytes.size()), invisible)
        << "size " << size;
  }
}

// Every byte a line end: each lane reaches its largest count before the lanes are summed.
TEST(ByteCountsTest, CountsBytesThatAllMatch) {
  const std::string line_feeds(255 * 16 * 2 + 5, '\n');
  EXPECT_EQ(count_line_ends(line_feeds.data(), line_feeds.size()).line_feeds, line_feeds.size());
  EXPECT_EQ(byte_counts::count_line_ends_narrow(line_feeds.data(), line_feeds.size()).line_feeds,
            line_feeds.size());
  EXPECT_EQ(count_invisible(line_feeds.data(), line_feeds.size()), line_feeds.size());
  EXPECT_EQ(byte_counts::count_invisible_narrow(line_feeds.data(), line_feeds.size()),
            line_feeds.size());
  const std::string carriage_returns(255 * 16 + 16, '\r');
  EXPECT_EQ(count_line_ends(carriage_returns.data(), carriage_returns.size()).carriage_returns,
            carriage_returns.size());
}

}  // namespace
}  // namespace fasplice
