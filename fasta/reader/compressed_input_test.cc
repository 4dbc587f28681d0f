// Compressed FASTA files read through the same reader: the answers equal those for the plain
// bytes. Fixtures are compressed at test time with gzip and bgzip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/io/error.h"
#include "fasta/reader/indexed_fasta.h"
#include "tests/support/linear_fasta.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::expect_matches_model;
using testing_support::ScratchDir;

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A failed ASSERT_EQ returns from this helper only: the test is marked as failed, but its body
// goes on after the call.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Big enough that records cross BGZF blocks of 64 KiB; lines of two widths and line ends.
std::string multi_record_fasta() {
  std::string bytes;
  // A fixed seed makes every call return the same bytes, so tests can compare results across
  // separately compressed files.
  std::uint32_t state = 7;
  for (int record = 0; record < 3; ++record) {
    bytes += ">chr" + std::to_string(record) + " record " + std::to_string(record) + "\n";
    const int width = record == 1 ? 70 : 60;
    const char* line_end = record == 2 ? "\r\n" : "\n";
    for (int line = 0; line < 1500 + 333 * record; ++line) {
      // The line at index 699 is 9 residues short: 51 instead of 60, or 61 instead of 70. It has
      // to be the record's last, as a line after a short one would make the layout irregular.
      for (int i = 0; i < width - (line % 700 == 699 ? 9 : 0); ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The letter is picked from the upper
        // bits, since the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        bytes += "ACGTacgtN"[(state >> 16) % 9];
      }
      bytes += line_end;
      if (line % 700 == 699) break;  // a shorter last line
    }
  }
  return bytes;
}

class CompressedInputTest : public testing_support::ScratchDirTest {
 protected:
  void SetUp() override {
    // A skip in SetUp() also keeps the test body from running, so the tests can rely on both
    // tools.
    if (!have("gzip") || !have("bgzip")) GTEST_SKIP() << "gzip and bgzip (tabix) are needed";
  }
  // Leaves the input beside the result as NAME.plain and returns the path of the compressed file.
  // The single quotes protect spaces in the path, but a quote inside it would end them.
  std::string compress(const std::string& name, const std::string& bytes, const char* tool) {
    scratch_.write(name + ".plain", bytes);
    run(std::string(tool) + " -c '" + path(name + ".plain") + "' > '" + path(name) + "'");
    return path(name);
  }
};

TEST_F(CompressedInputTest, ReadsGzipAndBgzfAsThePlainBytes) {
  const std::string bytes = multi_record_fasta();
  for (const char* tool : {"gzip", "bgzip"}) {
    SCOPED_TRACE(tool);
    std::string file = compress(std::string("in.fa.") + tool, bytes, tool);
    IndexedFasta first = IndexedFasta::open(file);
    expect_matches_model(first, bytes);
    // Opened a second time because the first run may have left an index: the answers must be the
    // same whether the layout comes from it or from a new scan.
    IndexedFasta second = IndexedFasta::open(file);
    expect_matches_model(second, bytes);
    // Only BGZF has random access, and with it an index that serves the next run.
    EXPECT_EQ(second.layout_from_scan(), std::string(tool) == "gzip");
    EXPECT_EQ(ScratchDir::exists(file + ".fai"), std::string(tool) == "bgzip");
  }
}

TEST_F(CompressedInputTest, ReadsConcatenatedGzipMembersAsOneStream) {
  const std::string bytes = multi_record_fasta();
  // The fixture has 135,818 bytes, so the cut at 45,272 falls inside a sequence line of the second
  // record. The reader must join that line across the two members.
  std::size_t cut = bytes.size() / 3;
  std::string first = compress("a.gz", bytes.substr(0, cut), "gzip");
  std::string second = compress("b.gz", bytes.substr(cut), "gzip");
  run("cat '" + first + "' '" + second + "' > '" + path("joined.fa.gz") + "'");
  expect_matches_model(IndexedFasta::open(path("joined.fa.gz")), bytes);
  // bgzip output joined the same way keeps its end-of-file marker in the middle.
  first = compress("a.bgz", bytes.substr(0, cut), "bgzip");
  second = compress("b.bgz", bytes.substr(cut), "bgzip");
  run("cat '" + first + "' '" + second + "' > '" + path("joined.fa.bgz") + "'");
  expect_matches_model(IndexedFasta::open(path("joined.fa.bgz")), bytes);
}

TEST_F(CompressedInputTest, WritesTheSameIndexFilesAsSamtools) {
  if (!have("samtools")) GTEST_SKIP() << "samtools is not installed";
  const std::string bytes = multi_record_fasta();
  std::string ours = compress("ours.fa.gz", bytes, "bgzip");
  std::string theirs = compress("theirs.fa.gz", bytes, "bgzip");
  // Opening the file is enough to write its indexes, so the returned object is dropped.
  IndexedFasta::open(ours);
  run("samtools faidx '" + theirs + "'");
  // Both archives hold the same bytes compressed by the same tool, so the indexes must agree byte
  // for byte.
  EXPECT_EQ(ScratchDir::read(ours + ".fai"), ScratchDir::read(theirs + ".fai"));
  EXPECT_EQ(ScratchDir::read(ours + ".gzi"), ScratchDir::read(theirs + ".gzi"));
}

TEST_F(CompressedInputTest, ReplacesAStaleBlockIndexAndRebuildsAForeignIndex) {
  const std::string bytes = multi_record_fasta();
  std::string file = compress("in.fa.gz", bytes, "bgzip");
  IndexedFasta::open(file);
  const std::string right_gzi = ScratchDir::read(file + ".gzi");
  // Indexes of another file, newer than this one.
  std::string other =
      compress("other.fa.gz", bytes.substr(0, bytes.size() / 2) + ">x\nAC\n", "bgzip");
  // Produces well-formed indexes that describe different content. Put beside in.fa.gz they are
  // readable and recent, so only a check against the data can tell that they do not belong.
  IndexedFasta::open(other);
  scratch_.write("in.fa.gz.fai", ScratchDir::read(other + ".fai"));
  scratch_.write("in.fa.gz.gzi", ScratchDir::read(other + ".gzi"));
  IndexedFasta fasta = IndexedFasta::open(file);
  // True shows that the layout was worked out again and not taken from the foreign .fai.
  EXPECT_TRUE(fasta.layout_from_scan());
  expect_matches_model(fasta, bytes);
  EXPECT_EQ(ScratchDir::read(file + ".gzi"), right_gzi);
}

TEST_F(CompressedInputTest, RefusesDamagedFilesNamingThem) {
  const std::string bytes = multi_record_fasta();
  const std::string gzip = ScratchDir::read(compress("whole.gz", bytes, "gzip"));
  const std::string bgzf = ScratchDir::read(compress("whole.bgz", bytes, "bgzip"));
  std::string flipped = gzip;
  // XOR with a nonzero value is certain to change the byte, whatever it was.
  flipped[flipped.size() / 2] ^= 0x55;
  std::string flipped_block = bgzf;
  // Byte 100 lies in the first block, behind its 18-byte header, so the damage hits compressed
  // data and the expected message names the block at byte 0.
  flipped_block[100] ^= 0x55;
  // Each row pairs a damaged file with the start of its message. The 28 bytes cut from
  // no_marker.bgz are the empty block that ends a BGZF file, so all its data blocks are still
  // whole.
  const struct {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"cut.gz", gzip.substr(0, gzip.size() / 2), "is truncated: the gzip data ends in the middle"},
      {"flipped.gz", flipped, "is corrupt: the gzip data does not decompress"},
      {"cut.bgz", bgzf.substr(0, bgzf.size() / 2), "is not a valid BGZF file: a block cut short"},
      {"no_marker.bgz", bgzf.substr(0, bgzf.size() - 28),
       "is truncated: the BGZF end-of-file marker is missing"},
      {"flipped.bgz", flipped_block, "is corrupt: the BGZF block at byte 0 does not decompress"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = scratch_.write(c.name, c.content);
    // Reads every record after opening, so the damage may surface in either step; an index or a
    // lazy read cannot hide it.
    std::string message = error_of([&] {
      IndexedFasta fasta = IndexedFasta::open(file);
      for (std::size_t i = 0; i < fasta.record_count(); ++i) {
        fasta.residues(i, 0, fasta.residue_count(i));
      }
    });
    // With position 0, rfind() can match only at the start. The message must begin with the quoted
    // path and the expected text, and may go on with details.
    EXPECT_EQ(message.rfind("'" + file + "' " + c.message, 0), 0u) << message;
  }
}

}  // namespace
}  // namespace fasplice
