/*
 * Compares what the FASTA writer leaves on disk, byte for byte, with text built by plain loops,
 * and checks line splitting and header pieces on their own. Sizes are chosen to fall on and around
 * the line width, the header piece and the output buffer, where an error of one would show.
 * Further tests count how often the sequence is asked for, and make writes fail to see that the
 * message names the output and the folder stays as it was.
 */
#include "fasta/writer/fasta_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "base/io/output_buffer.h"
#include "fasta/writer/split_every_60.h"
#include "tests/support/repeated_records.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::write_file;
using testing_support::write_records;
using testing_support::write_repeated;

// Residues without a period that a misplaced line could hide behind.
std::string make_residues(std::size_t count) {
  // The state starts from a fixed value, so every run gets the same residues and a short sequence
  // is the beginning of any longer one.
  std::string residues(count, ' ');
  std::uint32_t state = 12345;
  for (char& residue : residues) {
    state = state * 1103515245u + 12345u;
    // The low bits of a generator of this kind repeat after a few steps (the lowest just
    // alternates), so the letter comes from bits 16 and 17.
    residue = "ACGT"[(state >> 16) & 3];
  }
  return residues;
}

// Sequence lengths around the line width, with the line lengths they must give.
const struct LineCase {
  std::size_t residues;
  std::vector<std::size_t> line_lengths;
} kLineCases[] = {
    {0, {}}, {1, {1}}, {59, {59}}, {60, {60}}, {61, {60, 1}}, {120, {60, 60}}, {121, {60, 60, 1}},
};

TEST(SplitEvery60Test, CutsTextIntoConsecutivePiecesOf60) {
  for (const LineCase& line_case : kLineCases) {
    SCOPED_TRACE(line_case.residues);
    const std::string text = make_residues(line_case.residues);
    const LinePieces pieces = split_every_60(text);
    // Must stop the test on a mismatch, as the loop below uses the same index for both lists.
    ASSERT_EQ(pieces.size(), line_case.line_lengths.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Equal addresses, not just equal text, show that the pieces are views into the text without
      // gaps or copies.
      EXPECT_EQ(pieces[i].data(), text.data() + offset) << "piece " << i;
      EXPECT_EQ(pieces[i].size(), line_case.line_lengths[i]) << "piece " << i;
      offset += pieces[i].size();
    }
    EXPECT_EQ(offset, text.size());
  }
}

class FastaWriterTest : public testing_support::ScratchDirTest {};

TEST_F(FastaWriterTest, WritesSequenceInLinesOf60) {
  for (const LineCase& line_case : kLineCases) {
    SCOPED_TRACE(line_case.residues);
    const std::string sequence = make_residues(line_case.residues);
    std::string expected = ">chr1\n";
    std::size_t offset = 0;
    for (std::size_t length : line_case.line_lengths) {
      expected += sequence.substr(offset, length) + "\n";
      offset += length;
    }
    // The table has no line for an empty sequence, but the writer gives it an empty one.
    if (sequence.empty()) expected += "\n";

    write_records(path("out.fa"), {"chr1"}, sequence);
    EXPECT_EQ(read_file(path("out.fa")), expected);
  }
}

TEST_F(FastaWriterTest, EveryRecordGetsItsHeaderWithoutCarriageReturnsAndTheSameSequence) {
  const std::string sequence = std::string(60, 'A') + "c";
  const std::string lines = std::string(60, 'A') + "\nc\n";

  // The carriage returns stand at both ends, in a row and inside a word; they vanish without
  // leaving a space, so "desc\rription" becomes one word.
  write_records(path("out.fa"), {"chr1 test record\r", "\rchr2\r\r desc\rription\r", "chr3"},
                sequence);

  EXPECT_EQ(read_file(path("out.fa")), ">chr1 test record\n" + lines +      //
                                           ">chr2 description\n" + lines +  //
                                           ">chr3\n" + lines);
}

// The file as a plain loop lays it out, to compare with what the buffered writer made.
std::string expected_records(const std::vector<std::string>& headers, const std::string& sequence) {
  // Headers are taken as they are, so callers pass them without carriage returns. An empty
  // sequence gives no line at all here; a caller expecting the empty line has to build it.
  std::string expected;
  for (const std::string& header : headers) {
    expected += ">" + header + "\n";
    for (std::size_t start = 0; start < sequence.size(); start += 60) {
      expected += sequence.substr(start, 60) + "\n";
    }
  }
  return expected;
}

TEST_F(FastaWriterTest, LinesMeetingTheEndOfTheBufferAreWrittenWhole) {
  // Each header length leaves `free_bytes` in the buffer before some line of 60 residues + "\n".
  for (const std::size_t free_bytes : {0, 1, 59, 60, 61}) {
    SCOPED_TRACE(free_bytes);
    const std::size_t line_bytes = 61;
    // Header line and full lines together take kBytes - free_bytes bytes, the 2 being ">" and the
    // line feed. With kBytes at 1048576 and nothing free, 1048574 = 17189 * 61 + 45, so a header
    // of 45 characters and 17189 lines end exactly at the boundary.
    const std::size_t header_bytes = (OutputBuffer::kBytes - free_bytes - 2) % line_bytes;
    const std::size_t full_lines = (OutputBuffer::kBytes - free_bytes - 2) / line_bytes;
    const std::vector<std::string> headers = {std::string(header_bytes, 'h')};
    // Two more full lines and a short one carry the output past the boundary.
    const std::string sequence = make_residues((full_lines + 2) * 60 + 7);

    write_records(path("out.fa"), headers, sequence);

    const std::string written = read_file(path("out.fa"));
    const std::string expected = expected_records(headers, sequence);
    EXPECT_EQ(written.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of residues.
    EXPECT_TRUE(written == expected) << "content differs";
  }
}

TEST_F(FastaWriterTest, HeadersCrossingOrExceedingTheBufferAreWrittenWhole) {
  // Two headers of just over half a buffer cannot share one, and the one of kBytes + 10 exceeds a
  // whole buffer.
  const std::vector<std::string> headers = {"first", std::string(OutputBuffer::kBytes / 2 + 1, 'h'),
                                            std::string(OutputBuffer::kBytes / 2 + 1, 'i'),
                                            std::string(OutputBuffer::kBytes + 10, 'j'), "last"};
  const std::string sequence = make_residues(61);

  write_records(path("out.fa"), headers, sequence);

  const std::string written = read_file(path("out.fa"));
  const std::string expected = expected_records(headers, sequence);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "content differs";
}

// With the length known ahead, later records are written at their places as the first one's
// lines pass: empty, short and multi-buffer sequences, headers longer than the buffer.
TEST_F(FastaWriterTest, LaterRecordsWrittenAheadMatchTheFirst) {
  const std::vector<std::string> headers = {"first\r", std::string(OutputBuffer::kBytes + 3, 'h'),
                                            "second", "\rthird"};
  const std::vector<std::string> stripped = {"first", headers[1], "second", "third"};
  // The largest case passes through several flushes, so each later record's lines arrive in parts
  // that have to join up.
  for (std::size_t residues : {std::size_t{0}, std::size_t{61}, 3 * OutputBuffer::kBytes + 7}) {
    SCOPED_TRACE(residues);
    const std::string sequence = make_residues(residues);
    OutputGroup outputs;
    write_repeated(outputs, path("out.fa"), headers, sequence, false, {}, residues);
    // The path changes only at the commit, so reading before it would miss this round's content.
    outputs.commit();
    const std::string written = read_file(path("out.fa"));
    std::string expected = expected_records(stripped, sequence);
    if (residues == 0) {  // one empty line each
      expected.clear();
      for (const std::string& header : stripped) expected += ">" + header + "\n\n";
    }
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "content differs";
  }
}

// Only the first record asks for the sequence where the others take its lines as they pass (a
// plain file of our own); every record asks where they cannot (a compressed output).
TEST_F(FastaWriterTest, RecordsAskForTheSequenceOnlyWhereTheyCannotBeMirrored) {
  const std::vector<std::string> headers = {"a", "b", "c"};
  // The output keeps a span over these views, which in turn point into `headers`; both must
  // outlive it.
  const std::vector<std::string_view> views(headers.begin(), headers.end());
  const std::string sequence = make_residues(70);
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    RepeatedSequenceOutput output(path("out.fa"), views, false, OutputEncoding{.bgzf = compressed},
                                  sequence.size());
    int asked = 0;
    while (ResidueSink* sink = output.begin_record()) {
      ++asked;
      sink->take(ResidueBlock{sequence.data(), sequence.size(), sequence.size(), 0, 0});
      output.end_record();
    }
    // Asking again after the end still gives nullptr rather than starting over.
    EXPECT_EQ(output.begin_record(), nullptr);
    // In the plain case the second begin_record() skips past all the headers at once.
    EXPECT_EQ(asked, compressed ? 3 : 1);
    OutputGroup outputs;
    EXPECT_EQ(output.finish(outputs).residues, sequence.size());
    outputs.commit();
    // The expected text is plain, so it can be compared with the uncompressed file only.
    if (!compressed) {
      EXPECT_EQ(read_file(path("out.fa")), expected_records(headers, sequence));
    }
  }
}

// A header line goes out in pieces of a bounded size, its carriage returns left out wherever
// they fall: at the start and end of a piece, in a row across two, or at the very end.
TEST(HeaderPieces, MakeTheHeaderLineWithoutCarriageReturnsInBoundedPieces) {
  // Repeats the writer's own piece size, which is local to its source file; the two have to change
  // together.
  constexpr std::size_t kPieceBytes = 4096;
  std::string long_text(3 * kPieceBytes + 5, 'x');
  // With ">" in front, the three neighbouring positions fall on the last byte of the first piece
  // and the first two of the next, counted before any removal.
  for (std::size_t at : {std::size_t{0}, kPieceBytes - 2, kPieceBytes - 1, kPieceBytes,
                         2 * kPieceBytes, long_text.size() - 1}) {
    long_text[at] = '\r';
  }
  for (const std::string& text :
       {std::string(), std::string("a b\r"), std::string(kPieceBytes - 2, 'y'), long_text}) {
    SCOPED_TRACE(text.size());
    std::string line;
    std::size_t pieces = 0;
    for_each_header_piece(text, [&](std::string_view piece) {
      EXPECT_LE(piece.size(), kPieceBytes);
      line += piece;
      ++pieces;
    });
    std::string expected = ">" + text + "\n";
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    EXPECT_TRUE(line == expected) << "the line differs";
    EXPECT_EQ(header_line_bytes(text), expected.size());
    // Every piece but the last must be full. The long text has 12293 characters, six of them
    // carriage returns, so its line is 12289 bytes: three full pieces and a fourth of one byte.
    EXPECT_EQ(pieces, (expected.size() + kPieceBytes - 1) / kPieceBytes);
  }
}

// A sequence that does not come out as long as announced fails the run and leaves no file.
TEST_F(FastaWriterTest, SequenceOfAnotherLengthThanAnnouncedFails) {
  const std::string sequence = make_residues(130);
  const std::string error = error_of([&] {
    // The group lives inside the lambda, so it is gone, uncommitted, before the folder is looked
    // at.
    OutputGroup outputs;
    // Two headers are needed: the length is checked only where later records are placed ahead.
    // Here 130 residues make 133 bytes of lines against the 132 expected for 129.
    write_repeated(outputs, path("out.fa"), {"a", "b"}, sequence, false, {}, 129);
  });
  EXPECT_NE(error.find("130 residues long, not 129"), std::string::npos) << error;
  EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(FastaWriterTest, ExistingOutputIsReplacedWhole) {
  // Much longer than the new content, so any remainder of the old file would show.
  write_file(path("out.fa"), ">old\n" + make_residues(10000) + "\n");

  write_records(path("out.fa"), {"new"}, "ACGT");

  EXPECT_EQ(read_file(path("out.fa")), ">new\nACGT\n");
  // Finding this one name also shows that no temporary file stayed behind.
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"out.fa"});
}

TEST_F(FastaWriterTest, DevNullTakesTheOutputAndDevFullIsReportedByName) {
  EXPECT_EQ(error_of([] { write_records("/dev/null", {"chr1"}, "ACGT"); }), "no error");
  // Linux fails every write to /dev/full with ENOSPC, which gives a full disk without filling one.
  EXPECT_EQ(error_of([] { write_records("/dev/full", {"chr1"}, "ACGT"); }),
            "cannot write '/dev/full': No space left on device");
}

TEST_F(FastaWriterTest, DirectoryAsOutputIsRefused) {
  EXPECT_EQ(error_of([&] { write_records(folder_, {"chr1"}, "ACGT"); }),
            "cannot write '" + folder_ + "': Is a directory");
  // The refusal must come without a temporary file left in the folder.
  EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(FastaWriterTest, FailedWriteLeavesThePathAsItWasWithoutTemporaryFile) {
  const std::string existing = path("existing.fa");
  const std::string old_content = ">old\nACGT\n";
  write_file(existing, old_content);
  // 8 MiB of residues, well over the 1 MiB limit set below, so the failure comes after part of the
  // output is written.
  const std::string sequence = make_residues(std::size_t{8} << 20);

  for (const std::string& output : {existing, path("new.fa")}) {
    SCOPED_TRACE(output);
    // The output outgrows the size limit midway; SIGXFSZ must not end the process.
    const std::string message = run_in_child([&] {
      // Sets the hard limit too, which an unprivileged process cannot raise again; in a child
      // process it does not reach the other tests.
      const struct rlimit limit = {1 << 20, 1 << 20};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
      return error_of([&] { write_records(output, {"chr1"}, sequence); });
    });

    EXPECT_EQ(message, "cannot write '" + output + "': File too large");
    EXPECT_EQ(read_file(existing), old_content);
    // Holds for both rounds: the old file stays, and new.fa never appears.
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"existing.fa"});
  }
}

}  // namespace
}  // namespace fasplice
