// BGZF output read back by the tools of the field: gzip, zcat, bgzip and samtools.
#include "fasta/compress/bgzf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "fasta/compress/bgzf_block.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::ScratchDir;

// Asks the shell, so the tests can skip where a tool is not installed.
bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A failed ASSERT returns from this function only; the calling test goes on.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Two records of pseudo-random residues, 60 a line, over several BGZF blocks.
std::string fasta_text(std::size_t residues_per_record) {
  std::string text;
  // The fixed seed gives the same text on each run, so texts of equal size can be compared.
  std::uint32_t state = 12345;
  for (const char* header : {">chr1 first\n", ">chr2\n"}) {
    text += header;
    for (std::size_t residue = 0; residue < residues_per_record; ++residue) {
      // Unsigned overflow wraps, as this generator needs. The residue comes from the upper bits
      // because the low bits of such a generator repeat after short periods.
      state = state * 1103515245u + 12345u;
      text += "ACGTN"[(state >> 16) % 5];
      // One test for both cases, so a record of exactly 120 residues ends in one newline and not
      // in an empty line.
      if (residue % 60 == 59 || residue + 1 == residues_per_record) text += '\n';
    }
  }
  return text;
}

// Sizes that cross block boundaries at every offset, and whole blocks handed over at once.
const std::vector<std::size_t> kOddWriteSizes = {
    1,      7, kBgzfBlockInputBytes - 1, kBgzfBlockInputBytes, kBgzfBlockInputBytes + 1,
    130001, 3, 2 * kBgzfBlockInputBytes};

// Writes `bytes` through a BgzfWriter in pieces of kOddWriteSizes, in turn; returns the index.
std::string write_bgzf(
    const std::string& path, const std::string& bytes, unsigned threads = 1,
    const DeflaterFactory& make_deflater = [] {
      return make_libdeflate_deflater(kDefaultCompressionLevel);
    }) {
  ReplacingFile file = ReplacingFile::create(path);
  BgzfWriter writer(file, make_deflater, threads);
  std::size_t at = 0;
  // Empty input skips the loop, leaving finish() to do all the writing.
  for (std::size_t piece = 0; at < bytes.size(); ++piece) {
    const std::size_t size =
        std::min(kOddWriteSizes[piece % kOddWriteSizes.size()], bytes.size() - at);
    writer.write(bytes.data() + at, size);
    at += size;
  }
  writer.finish();
  // finish() has to come first, since it flushes what is still in the output buffer.
  file.commit();
  return writer.block_index();
}

class BgzfWriterTest : public testing_support::ScratchDirTest {};

TEST_F(BgzfWriterTest, DecompressesToTheWrittenBytesWithEveryTool) {
  if (!have("gzip") || !have("bgzip")) GTEST_SKIP() << "gzip and bgzip (tabix) are needed";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "A"},
      {"one full block", std::string(kBgzfBlockInputBytes, 'G')},
      {"several blocks", fasta_text(400000)},
  };
  for (const Case& input : cases) {
    SCOPED_TRACE(input.name);
    const std::string compressed = path("out.fa.gz");
    write_bgzf(compressed, input.bytes);
    // Checks the CRC-32 and input size of the members without keeping the output.
    run("gzip -t '" + compressed + "'");
    for (const char* command : {"zcat", "bgzip -d -c"}) {
      SCOPED_TRACE(command);
      run(std::string(command) + " '" + compressed + "' > '" + path("back") + "'");
      EXPECT_EQ(ScratchDir::read(path("back")), input.bytes);
    }
  }
}

TEST_F(BgzfWriterTest, EmptyInputGivesOnlyTheEndOfFileBlock) {
  const std::string index = write_bgzf(path("empty.gz"), "");
  EXPECT_EQ(
      ScratchDir::read(path("empty.gz")),
      std::string(reinterpret_cast<const char*>(kBgzfEndOfFileBlock), sizeof kBgzfEndOfFileBlock));
  // With no blocks the index is just its count, a zero in eight bytes.
  EXPECT_EQ(index, std::string(8, '\0'));
}

TEST_F(BgzfWriterTest, IndexesEqualThoseSamtoolsWrites) {
  if (!have("samtools")) GTEST_SKIP() << "samtools is not installed";
  const std::string text = fasta_text(500000);
  const std::string ours = path("out.fa.gz");
  const std::string index = write_bgzf(ours, text);
  // samtools indexes a copy, so that nothing of ours stands beside it.
  scratch_.write("copy.fa.gz", ScratchDir::read(ours));
  // The uncompressed text gets its own .fai: offsets there count uncompressed bytes, so the two
  // must agree.
  scratch_.write("plain.fa", text);
  run("samtools faidx '" + path("copy.fa.gz") + "' && samtools faidx '" + path("plain.fa") + "'");
  const std::string gzi = ScratchDir::read(path("copy.fa.gz.gzi"));
  EXPECT_EQ(gzi, index);
  // The text has 1016686 bytes, hence 16 blocks and 15 pairs: 8 + 16 * 15 = 248 bytes. Subtracting
  // one keeps a text that ends on a block boundary from counting a further block.
  EXPECT_EQ(gzi.size(), 8 + 16 * ((text.size() - 1) / kBgzfBlockInputBytes));
  EXPECT_EQ(ScratchDir::read(path("copy.fa.gz.fai")), ScratchDir::read(path("plain.fa.fai")));
}

TEST_F(BgzfWriterTest, WorkerThreadsWriteTheSameBytesAsOne) {
  const std::string text = fasta_text(700000);
  const std::string one_index = write_bgzf(path("one.gz"), text, 1);
  // The text fills 22 blocks, more than the 8 or 12 slots of these pools, so the ring is reused
  // and blocks are delivered during write() as well as at finish().
  for (unsigned threads : {2u, 3u}) {
    SCOPED_TRACE(threads);
    const std::string many = path("many.gz");
    EXPECT_EQ(write_bgzf(many, text, threads), one_index);
    EXPECT_EQ(ScratchDir::read(many), ScratchDir::read(path("one.gz")));
  }
}

// A deflater that never fits: every block must then be stored uncompressed.
class NeverFitsDeflater : public BlockDeflater {
 public:
  // Zero is the answer for a result that does not fit, which sends compress_bgzf_block to its
  // stored form.
  std::size_t deflate(const char*, std::size_t, unsigned char*, std::size_t) override { return 0; }
  std::uint32_t crc32(const char* data, std::size_t size) override {
    return crc_->crc32(data, size);
  }

 private:
  // The checksum has to be real, or zcat would reject the stored blocks.
  std::unique_ptr<BlockDeflater> crc_ = make_libdeflate_deflater(kMinCompressionLevel);
};

TEST_F(BgzfWriterTest, BlocksThatDoNotShrinkAreStored) {
  if (!have("gzip")) GTEST_SKIP() << "gzip is needed";
  // 203352 bytes: three full blocks and a shorter one, so the index holds three pairs.
  const std::string text = fasta_text(100000);
  const std::string compressed = path("stored.gz");
  const std::string index =
      write_bgzf(compressed, text, 1, [] { return std::make_unique<NeverFitsDeflater>(); });
  run("zcat '" + compressed + "' > '" + path("back") + "'");
  EXPECT_EQ(ScratchDir::read(path("back")), text);
  // Each full block: 18 header, 5 stored-block, 8 trailer bytes around its input.
  ASSERT_GE(index.size(), 8u + 16u);
  // Bytes 8 and 9 are the low half of the second block's compressed offset, which equals the first
  // block's size. 65280 + 31 = 65311 is below 65536, so two bytes hold all of it.
  EXPECT_EQ(static_cast<unsigned char>(index[8]) | static_cast<unsigned char>(index[9]) << 8,
            kBgzfBlockInputBytes + 31);
}

TEST_F(BgzfWriterTest, FailedWriteIsTheFilesError) {
  if (!ScratchDir::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  // With two threads the error must still reach the caller, and unwinding must join the workers.
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    const std::string text = fasta_text(3000000);  // more than one output buffer
    EXPECT_EQ(error_of([&] { write_bgzf("/dev/full", text, threads); }),
              "cannot write '/dev/full': No space left on device");
    // Without input the only write is the flush in finish(), so this covers an error at the very
    // end.
    EXPECT_EQ(error_of([&] { write_bgzf("/dev/full", "", threads); }),
              "cannot write '/dev/full': No space left on device");
  }
}

TEST_F(BgzfWriterTest, LevelOutsideTheRangeIsRefused) {
  ReplacingFile file = ReplacingFile::create(path("out.gz"));
  for (int level : {kMinCompressionLevel - 1, kMaxCompressionLevel + 1}) {
    // Nothing is written here: with one thread the constructor makes its deflater at once, so the
    // refusal comes from there.
    EXPECT_EQ(error_of([&] { BgzfWriter writer(file, level); }),
              "compression level " + std::to_string(level) + " is not in 0 to 12");
  }
}

}  // namespace
}  // namespace fasplice
