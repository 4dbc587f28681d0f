// The read-ahead window of ResidueStream::bytes_at.
#include "fasta/reader/residue_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "base/source/memory_source.h"

namespace fasplice {
namespace {

// Counts the reads that start behind where the last one ended: each would make a gzip stream
// decompress again from its beginning.
class ForwardOnlySource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
    if (offset < read_end_) ++reads_back_;
    const std::size_t count = MemorySource::read_at(buffer, size, offset);
    read_end_ = offset + count;
    return count;
  }
  bool has_random_access() const override { return false; }
  int reads_back() const { return reads_back_; }

 private:
  std::uint64_t read_end_ = 0;
  int reads_back_ = 0;
};

// Ranges whose starts go forward, short and long, overlapping and not, across many windows: a
// record written piece by piece with a variant's REF read between the pieces.
TEST(ResidueStreamWindow, RangesInOrderGiveTheirBytesAndReadTheSourceForwardOnly) {
  std::string bytes(3 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>('A' + random() % 26);
  ForwardOnlySource source("g.fa.gz", bytes);
  ResidueStream stream;
  int ranges = 0;
  for (std::uint64_t from = 0; from < bytes.size(); ++ranges) {
    const bool long_range = ranges % 3 == 0;
    const std::size_t size =
        std::min<std::uint64_t>(1 + random() % (long_range ? 300000 : 2000), bytes.size() - from);
    const char* got = stream.bytes_at(source, from, size);
    ASSERT_EQ(std::string_view(got, size), std::string_view(bytes).substr(from, size)) << from;
    // The next range starts within this one (a REF read after the residues before it), at its
    // end, or past it.
    from += (random() % 4 == 0 ? size / 2 : size) + (ranges % 2 == 0 ? random() % 40000 : 0);
  }
  EXPECT_GT(ranges, 50);
  EXPECT_EQ(source.reads_back(), 0);
}

}  // namespace
}  // namespace fasplice
