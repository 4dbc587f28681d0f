// A plain gzip stream read at any offset in fixed memory, and the messages for damaged files.
// Fixtures are compressed at test time with gzip.
#include "base/source/gzip_stream_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/io/error.h"
#include "base/source/byte_source.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::ScratchDir;

// Several MiB of FASTA-like bytes, so that compressed reads cross the 1 MiB input buffer.
std::string fasta_bytes(std::size_t size) {
  std::string bytes = ">chr1 test\n";
  // A fixed start value gives the same bytes in every run.
  std::uint32_t state = 11;
  // Whole lines of 61 bytes are added, so the result can be up to 60 bytes longer than asked.
  while (bytes.size() < size) {
    for (int i = 0; i < 60; ++i) {
      state = state * 1103515245u + 12345u;
      // Takes the upper bits because the low bits of such a generator repeat after short periods.
      bytes += "ACGTNacgt"[(state >> 16) % 9];
    }
    bytes += '\n';
  }
  return bytes;
}

class GzipStreamSourceTest : public testing_support::ScratchDirTest {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running at all.
    if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip is needed";
  }
  std::string gzip(const std::string& bytes) {
    const std::string plain = scratch_.write("plain", bytes);
    const std::string command = "gzip -c '" + plain + "' > '" + path("plain.gz") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ScratchDir::read(path("plain.gz"));
  }
};

TEST_F(GzipStreamSourceTest, ReadsAtScatteredOffsetsEqualThePlainBytes) {
  const std::string bytes = fasta_bytes(5 << 20);
  const std::size_t cuts[] = {0, 1 << 20, (1 << 20) + 12345, 4 << 20, bytes.size()};
  std::string members;  // four members, one of them empty
  for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
    members += gzip(bytes.substr(cuts[i], cuts[i + 1] - cuts[i]));
  }
  // Padding must change neither the bytes read nor the size, so both runs share the same
  // expectations.
  for (const std::string& padding : {std::string(), std::string(2000, '\0')}) {
    SCOPED_TRACE(padding.size());
    const std::string file = scratch_.write("in.fa.gz", members + padding);
    std::unique_ptr<ByteSource> source = open_byte_source(file);
    EXPECT_FALSE(source->has_random_access());

    // A scan, then reads forward from behind and ahead, across member ends and past the end.
    const struct {
      std::uint64_t offset;
      std::size_t size;
    } reads[] = {
        {0, 3 << 20},
        {3 << 20, 3 << 20},
        {100, 70},
        {cuts[1] - 5, 10},
        {cuts[2] - 1, 2},
        {cuts[3] - 7, 100},
        {cuts[1], 1 << 20},
        {bytes.size() - 3, 50},
        {bytes.size(), 10},
        {5, 5},
        {bytes.size() + 99, 1},
    };
    std::string buffer;
    // The source is kept across all reads, so their order matters. The second read asks for 3 MiB
    // where only about 2 are left and so reaches the end; offset 100 then forces a restart, and
    // the cut offsets after it are reached by skipping forward. The last read, past the end, is
    // answered from the known length.
    for (const auto& read : reads) {
      SCOPED_TRACE(read.offset);
      buffer.assign(read.size, '\0');
      const std::size_t got = source->read_at(buffer.data(), read.size, read.offset);
      const std::string expected =
          read.offset < bytes.size() ? bytes.substr(read.offset, read.size) : std::string();
      // Stops the test on a wrong count, since the comparison below relies on `got`.
      ASSERT_EQ(got, expected.size());
      // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of bases.
      EXPECT_TRUE(buffer.compare(0, got, expected) == 0);
    }
    EXPECT_EQ(source->size(), bytes.size());
    buffer.assign(4, '\0');
    // size() has left the stream at its end, so this read has to start over from the beginning.
    EXPECT_EQ(source->read_at(buffer.data(), 4, 0), 4u);
    EXPECT_EQ(buffer, ">chr");
  }
}

TEST_F(GzipStreamSourceTest, DamageIsNamedForWhatItIsWithItsByteOffset) {
  const std::string first = gzip(fasta_bytes(200000));
  const std::string second = gzip(">chr2\nACGT\n");
  const std::string both = first + second;
  // The second member starts right where the first one ends, so the length of the first is its
  // byte offset.
  const std::string at_second = " at byte " + std::to_string(first.size());
  std::string flipped = both;
  // Lands in the middle of the first member's compressed data, so the error must name byte 0.
  flipped[first.size() / 2] ^= 0x55;
  std::string bad_checksum = both;
  // The trailer's checksum takes the bytes from size - 8 to size - 5, so this changes the checksum
  // and leaves the length field after it intact.
  bad_checksum[both.size() - 6] ^= 0x01;
  const struct {
    const char* name;
    std::string content;
    // The 1 MiB of zeros in the first case fills a whole input buffer, so the padding scan has to
    // cross a refill. A lone first magic byte is caught by next_member_follows, while the
    // three-byte header gets as far as the inflater and fails there for want of input. The last
    // case gives compression method 7 where gzip data has 8.
    std::string message;  // after "'<path>' "; empty: read without error
  } cases[] = {
      {"zero padding", both + std::string(1 << 20, '\0'), ""},
      {"text after", both + "hello\n",
       "has trailing data after its last gzip member, at byte " + std::to_string(both.size())},
      {"zeros then text", both + std::string(10, '\0') + "x",
       "has trailing data after its last gzip member, at byte " + std::to_string(both.size() + 10)},
      {"one byte of a magic number", both + "\x1f",
       "is truncated: the gzip data ends in the middle of the member at byte " +
           std::to_string(both.size())},
      {"header cut", both + "\x1f\x8b\x08",
       "is truncated: the gzip data ends in the middle of the member at byte " +
           std::to_string(both.size())},
      {"first member cut", both.substr(0, first.size() / 2),
       "is truncated: the gzip data ends in the middle of the member at byte 0"},
      {"last trailer cut", both.substr(0, both.size() - 3),
       "is truncated: the gzip data ends in the middle of the member" + at_second},
      {"data flipped", flipped,
       "is corrupt: the gzip data does not decompress in the member at byte 0"},
      {"checksum wrong", bad_checksum,
       "is corrupt: the gzip data does not decompress in the member" + at_second},
      {"member header wrong", both + "\x1f\x8b\x07" + std::string(20, 'x'),
       "is corrupt: the gzip data does not decompress in the member at byte " +
           std::to_string(both.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch_.write("damaged.gz", c.content);
    // Opening succeeds in every case, as each file begins with a sound member header; the damage
    // shows only when size() decompresses.
    std::unique_ptr<ByteSource> source = open_byte_source(file);
    const std::string message = error_of([&] { (void)source->size(); });
    EXPECT_EQ(message, c.message.empty() ? "no error" : "'" + file + "' " + c.message);
    // The first error marks the source as failed, so the second call starts over and must meet the
    // same damage, not return a length or a different message.
    EXPECT_EQ(error_of([&] { (void)source->size(); }), message) << "asked again";
  }
}

}  // namespace
}  // namespace fasplice
