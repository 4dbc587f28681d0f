#include "fasta/reader/indexed_fasta.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "tests/support/linear_fasta.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::expect_matches_model;
using testing_support::ScratchDir;

// Reads every record of `fasta` whole, as a run does, and again where the records turn out others
// than the layout had (as a run plans again).
void read_whole(IndexedFasta& fasta) {
  const auto read_all = [&] {
    for (std::size_t i = 0; i < fasta.record_count(); ++i) {
      fasta.check_residues(i, 0, fasta.residue_count(i));
    }
  };
  try {
    read_all();
  } catch (const RecordsChangedError&) {
    read_all();
  }
}

// Opens `path` and reads every record whole: a layout guessed at the open is then known to be
// right, and its index is written.
IndexedFasta open_and_read_whole(const std::string& path) {
  IndexedFasta fasta = IndexedFasta::open(path);
  read_whole(fasta);
  return fasta;
}

bool samtools_available() { return std::system("samtools --version >/dev/null 2>&1") == 0; }

struct FileCase {
  const char* name;
  std::string bytes;
  bool writes_index;
};

const std::vector<FileCase>& file_cases() {
  static const std::vector<FileCase> cases = {
      {"line_feeds", ">chr1 first record\nACGTA\nCGTAC\nGT\n>chr2\nAAAAA\nCC\n", true},
      {"crlf", ">chr1 first\r\nACGTA\r\nCGTAC\r\nGT\r\n>chr2\r\nAAAAA\r\n", true},
      {"no_final_line_feed", ">a\nACGTA\nCG", true},
      {"carriage_return_at_end", ">a\r\nACGTA\r\nCG\r", true},
      {"lone_carriage_return_line_at_end", ">a\nA\n\r", true},
      {"blank_lines_around_records", "\n\n>a\nACG\n\n>b\nTT\n\n\n", true},
      {"crlf_last_line_in_lf_record", ">a\nACGT\nAC\r\n", true},
      {"lower_case_and_n", ">a\nacgtN\nnn\n", true},
      {"one_line_records", ">a\nACGTACGTACGT\n>b\nT\n", true},
      {"empty_record", ">a\n>b\nACGT\n", false},
      {"empty_last_record", ">a\nAC\n>b\n", false},
      {"header_only_without_line_feed", ">a", false},
      {"longer_later_line", ">a\nACG\nACGTA\nA\n", false},
      {"blank_line_inside_record", ">a\nACGT\n\nACGT\n", false},
      {"blank_line_after_header", ">a\n\nACGT\nAC\n", false},
      {"short_line_then_more", ">a\nACGT\nAC\nACGT\n>b\nA\n", false},
      {"mixed_line_ends", ">a\r\nACGT\r\nACGT\nAC\r\n", false},
      {"blank_in_sequence", ">a\nAC GT\nAC\n", false},
      {"carriage_return_inside_line", ">a\nAC\rGT\nACGTA\n", false},
      {"duplicate_names", ">a x\nAC\n>a y\nGT\n", false},
      {"no_records", "\n\n", false},
  };
  return cases;
}

TEST(IndexedFasta, ReadsEveryFileAsALinearReadingDoes) {
  for (const FileCase& file_case : file_cases()) {
    SCOPED_TRACE(file_case.name);
    ScratchDir dir;
    std::string path = dir.write("in.fa", file_case.bytes);
    IndexedFasta first = IndexedFasta::open(path);
    expect_matches_model(first, file_case.bytes);
    // Read whole, a layout guessed from the first lines is known to be right, as a scanned one.
    EXPECT_TRUE(first.layout_from_scan());
    ASSERT_EQ(ScratchDir::exists(path + ".fai"), file_case.writes_index);
    if (!file_case.writes_index) continue;
    // The second open trusts the index it wrote, and reads the same.
    IndexedFasta indexed = IndexedFasta::open(path);
    EXPECT_FALSE(indexed.layout_from_scan());
    expect_matches_model(indexed, file_case.bytes);
  }
}

TEST(IndexedFasta, WritesTheSameIndexAsSamtools) {
  if (!samtools_available()) GTEST_SKIP() << "samtools is not installed";
  for (const FileCase& file_case : file_cases()) {
    if (!file_case.writes_index) continue;
    SCOPED_TRACE(file_case.name);
    ScratchDir dir;
    std::string ours = dir.write("ours.fa", file_case.bytes);
    std::string theirs = dir.write("theirs.fa", file_case.bytes);
    open_and_read_whole(ours);
    ASSERT_EQ(std::system(("samtools faidx '" + theirs + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(ScratchDir::read(ours + ".fai"), ScratchDir::read(theirs + ".fai"));
  }
}

TEST(IndexedFasta, ReadsLongLinesStraightIntoTheDestination) {
  std::string line(700'000, 'A');
  for (std::size_t i = 0; i < line.size(); i += 7) line[i] = "CGT"[i % 3];
  std::string bytes = ">long\n" + line + "\n" + line + "\n" + line.substr(0, 123) + "\n";
  ScratchDir dir;
  std::string path = dir.write("long.fa", bytes);
  expect_matches_model(IndexedFasta::open(path), bytes);
  expect_matches_model(IndexedFasta::open(path), bytes);  // through the index
}

// Lines longer than the scan's read buffer (1 MiB) pass through it in parts, and are read back
// through the index that the scan writes.
TEST(IndexedFasta, ScansLinesLongerThanItsReadBuffer) {
  constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
  const auto residues = [](std::size_t count) {
    std::string text(count, 'A');
    for (std::size_t i = 0; i < count; i += 5) text[i] = "CGT"[i % 3];
    return text;
  };
  const std::string description(2 * kBufferBytes + 3, 'd');
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a record of one line", ">one\n" + residues(3 * kBufferBytes + 5) + "\n>two\nAC\n"},
      // The line from byte 4 on: its carriage return is the last byte of the buffer.
      {"the carriage return of a line end ends the buffer",
       ">c\r\n" + residues(kBufferBytes - 1) + "\r\n>d\r\nACG\r\n"},
      {"long headers", ">first " + description + "\nACGT\nAC\n\n>" + description + "\r\n" +
                           residues(kBufferBytes + 9) + "\r\n"},
      {"a carriage return inside a long line",
       ">a\n" + residues(kBufferBytes) + "\r" + residues(kBufferBytes) + "\n"},
      {"no line feed at the end", ">a\n" + residues(2 * kBufferBytes + 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.write("in.fa", c.bytes);
    IndexedFasta scanned = IndexedFasta::open(path);
    EXPECT_TRUE(scanned.layout_from_scan());
    expect_matches_model(scanned, c.bytes);
    const std::optional<std::string> index = fuzz::read_linearly(c.bytes).index_text;
    ASSERT_EQ(ScratchDir::exists(path + ".fai"), index.has_value());
    if (!index) continue;
    EXPECT_EQ(ScratchDir::read(path + ".fai"), *index);
    IndexedFasta indexed = IndexedFasta::open(path);
    EXPECT_FALSE(indexed.layout_from_scan());
    expect_matches_model(indexed, c.bytes);
  }
}

TEST(IndexedFasta, RefusesAFileWhoseFirstLineIsNoHeader) {
  ScratchDir dir;
  std::string path = dir.write("bad.fa", "\n\nACGT\n>a\nAC\n");
  try {
    IndexedFasta::open(path);
    FAIL() << "opened a file without a leading header";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "'" + path +
                  "' is not a FASTA file: line 3 comes before any header line starting "
                  "with '>'");
  }
  EXPECT_FALSE(ScratchDir::exists(path + ".fai"));
}

TEST(IndexedFasta, RefusesAFileWhoseLinesEndInACarriageReturnAlone) {
  ScratchDir dir;
  for (const char* bytes : {">chr1 old\rACGT\rAC\r", "\n>chr1\rACGT\r>chr2\rGG\r\n"}) {
    SCOPED_TRACE(bytes);
    std::string path = dir.write("mac.fa", bytes);
    try {
      IndexedFasta::open(path);
      FAIL() << "read lines that end in a lone carriage return as one header";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()),
                "'" + path + "' has lines that end in a carriage return alone (line " +
                    (bytes[0] == '\n' ? "2" : "1") +
                    "): only line feeds, or a carriage return and a line feed, end lines");
    }
  }
}

TEST(IndexedFasta, NamesTheFileThatCannotBeOpened) {
  ScratchDir dir;
  std::string missing = dir.path("missing.fa");
  EXPECT_THROW(
      {
        try {
          IndexedFasta::open(missing);
        } catch (const Error& error) {
          EXPECT_EQ(std::string(error.what()),
                    "cannot open '" + missing + "': No such file or directory");
          throw;
        }
      },
      Error);
  EXPECT_THROW(IndexedFasta::open(dir.path("")), Error);  // a directory
}

// The file changed after its index was written; the index is newer than the file, so only
// checking it against the bytes can tell.
struct StaleCase {
  const char* name;
  std::string indexed_bytes;
  std::string current_bytes;
};

TEST(IndexedFasta, RebuildsAnIndexThatNoLongerFitsTheFile) {
  const std::string original = ">a one\nACGTA\nCGTAC\nGT\n>b\nAAAAA\nCC\n";
  const std::vector<StaleCase> cases = {
      {"other_line_width", original, ">a one\nACGT\nACGT\nACGT\n>b\nAAAAA\nCC\n"},
      {"renamed_record", original, ">x one\nACGTA\nCGTAC\nGT\n>b\nAAAAA\nCC\n"},
      {"record_appended", original, original + ">c\nGG\n"},
      {"last_line_longer", original, ">a one\nACGTA\nCGTAC\nGTT\n>b\nAAAAA\nCC\n"},
      {"line_ends_converted", original, ">a one\r\nACGTA\r\nCGTAC\r\nGT\r\n>b\r\nAAAAA\r\nCC\r\n"},
      {"blank_lines_put_before", original, "\n\n" + original},
      {"residues_shifted_inside", ">a\nACGT\nACGT\n", ">a\nAC\nACGTAC\n"},
      {"carriage_return_moved_into_record", ">a\nACG\nACG\n", ">a\nAC\r\nACG\n"},
  };
  for (const StaleCase& stale : cases) {
    SCOPED_TRACE(stale.name);
    ScratchDir dir;
    std::string path = dir.write("in.fa", stale.indexed_bytes);
    open_and_read_whole(path);
    std::string old_index = ScratchDir::read(path + ".fai");
    ASSERT_FALSE(old_index.empty());
    dir.write("in.fa", stale.current_bytes);
    dir.write("in.fa.fai", old_index);  // now newer than the file
    IndexedFasta fasta = IndexedFasta::open(path);
    // A misfit inside the lines shows only when they are read; a scan mends it.
    read_whole(fasta);
    EXPECT_TRUE(fasta.layout_from_scan());
    expect_matches_model(fasta, stale.current_bytes);
  }
}

// Every line end stands where this index says, but one of its "sequence lines" is a header.
TEST(IndexedFasta, FindsAHeaderHiddenInsideARecordOfTheIndex) {
  const std::string bytes = ">a\nACGT\n>b\nAC\n>c\nGG\n";
  ScratchDir dir;
  std::string path = dir.write("in.fa", bytes);
  dir.write("in.fa.fai", "a\t4\t3\t4\t5\nb\t6\t11\t2\t3\n");
  IndexedFasta fasta = IndexedFasta::open(path);
  ASSERT_FALSE(fasta.layout_from_scan());
  // The scan finds a third record: what was planned on two must be planned again.
  EXPECT_THROW(fasta.header_texts(), RecordsChangedError);
  const std::vector<std::string> texts = fasta.header_texts();
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(fasta.layout_from_scan());
  expect_matches_model(fasta, bytes);
}

TEST(IndexedFasta, RebuildsADamagedIndex) {
  const std::string bytes = ">a\nACGT\nAC\n";
  for (const char* damaged :
       {"a\t6\t3\t4\n", "a\t6\t3\t4\t5", "a\t6\t3\t0\t1\n", "a\tx\t3\t4\t5\n", "a\t6\t3\t4\t9\n",
        "a\t18446744073709551615\t3\t4\t5\n", "a\t6\t3\t4\t5\nb\t1\t20\t1\t2\n", ""}) {
    SCOPED_TRACE(damaged);
    ScratchDir dir;
    std::string path = dir.write("in.fa", bytes);
    dir.write("in.fa.fai", damaged);
    IndexedFasta fasta = IndexedFasta::open(path);
    expect_matches_model(fasta, bytes);
    EXPECT_TRUE(fasta.layout_from_scan());
    EXPECT_EQ(ScratchDir::read(path + ".fai"), "a\t6\t3\t4\t5\n");
  }
}

TEST(IndexedFasta, TrustsAFittingIndexOnlyWhenItIsNotOlderThanTheFile) {
  ScratchDir dir;
  std::string path = dir.write("in.fa", ">a\nACGT\nAC\n");
  dir.write("in.fa.fai", "a\t6\t3\t4\t5\n");  // as another tool writes it
  EXPECT_FALSE(IndexedFasta::open(path).layout_from_scan());

  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".fai").c_str(), times, 0), 0);
  EXPECT_TRUE(IndexedFasta::open(path).layout_from_scan());
}

// An index that no longer describes its file must not outlive the run that found it wrong, or
// other tools fetch the wrong residues through it; one that can't be read is not ours to judge.
TEST(IndexedFasta, RemovesAnIndexShownWrongWhereNoneCanReplaceIt) {
  const std::string regular = ">a\n" + std::string(60, 'A') + "\n" + std::string(60, 'C') + "\n";
  // The same residues in lines of 50 and 10: no index describes them.
  const std::string refolded = ">a\n" + std::string(50, 'A') + "\n" + std::string(10, 'A') + "\n" +
                               std::string(50, 'C') + "\n" + std::string(10, 'C') + "\n";
  ScratchDir dir;
  std::string path = dir.write("g.fa", regular);
  open_and_read_whole(path);
  const std::string index = ScratchDir::read(path + ".fai");
  ASSERT_FALSE(index.empty());

  dir.write("g.fa", refolded);  // now newer than its index
  expect_matches_model(IndexedFasta::open(path), refolded);
  EXPECT_FALSE(ScratchDir::exists(path + ".fai"));

  dir.write("g.fa.fai", index);  // newer than the file, and wrong
  expect_matches_model(IndexedFasta::open(path), refolded);
  EXPECT_FALSE(ScratchDir::exists(path + ".fai"));

  dir.write("g.fa.fai", "not an index\n");
  expect_matches_model(IndexedFasta::open(path), refolded);
  EXPECT_EQ(ScratchDir::read(path + ".fai"), "not an index\n");
}

// A record of `lines` lines of 60 residues and a last one of 17, all in line feeds.
std::string one_record(int lines) {
  std::string bytes = ">chr7 one record\n";
  for (int line = 0; line < lines; ++line) bytes += std::string(60, "ACGT"[line % 4]) + "\n";
  return bytes + std::string(17, 'N') + "\n";
}

// Without an index, a file of one record of equal lines is read by the layout that its first lines
// and its size give, and its index is written once every line has been read; other files are
// scanned at the open, as before.
TEST(IndexedFasta, ReadsAFileWithoutIndexByTheLayoutOfItsFirstLines) {
  ScratchDir dir;
  const std::string bytes = one_record(1000);
  const std::string path = dir.write("g.fa", bytes);
  IndexedFasta fasta = IndexedFasta::open(path);
  EXPECT_TRUE(fasta.layout_guessed());
  EXPECT_EQ(fasta.residue_count(0), 60017u);
  EXPECT_EQ(fasta.residues(0, 30000, 30005), std::string(5, "ACGT"[500 % 4]));
  fasta.check_residues(0, 60000, 60017);
  EXPECT_FALSE(ScratchDir::exists(path + ".fai"));  // not every line read yet
  fasta.check_residues(0, 0, 29998);
  fasta.check_residues(0, 30007, 60001);
  EXPECT_FALSE(ScratchDir::exists(path + ".fai"));  // two residues on each side still unread
  fasta.check_residues(0, 29990, 30010);
  EXPECT_FALSE(fasta.layout_guessed());
  EXPECT_EQ(ScratchDir::read(path + ".fai"), "chr7\t60017\t17\t60\t61\n");

  // Guesses refused at the open: several records, equal lines then a short record, a blank line
  // at the end, lines of changing length.
  const std::string second_record = ">chr8\n" + std::string(60, 'A') + "\n";
  for (const std::string& other :
       {one_record(300) + second_record + std::string(60, 'C') + "\n" + std::string(17, 'N') + "\n",
        one_record(300) + second_record, one_record(300) + "\n",
        ">a\n" + std::string(60, 'A') + "\n" + std::string(30, 'C') + "\n" + std::string(60, 'G') +
            "\n"}) {
    const std::string other_path = dir.write("other.fa", other);
    IndexedFasta scanned = IndexedFasta::open(other_path);
    EXPECT_FALSE(scanned.layout_guessed());
    expect_matches_model(scanned, other);
  }
}

// One line of the middle, which no sample meets, is a residue short and the next one a residue
// long: the guess passes the open, the reading finds the misfit, and a scan mends it. Met past the
// first read buffer (1 MiB) of a range, after residues have been handed out, too.
TEST(IndexedFasta, AGuessThatFailsWhileReadingIsMendedByAScan) {
  const struct {
    int lines;
    std::size_t misfit_line;
    std::uint64_t begin;
  } cases[] = {{1000, 2, 0}, {30000, 20000, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string bytes = one_record(c.lines);
    const std::size_t misfit = bytes.find('\n') + 1 + c.misfit_line * 61;
    bytes.erase(misfit, 1);
    bytes.insert(misfit + 61, "C");
    ScratchDir dir;
    const std::string path = dir.write("g.fa", bytes);
    IndexedFasta fasta = IndexedFasta::open(path);
    ASSERT_TRUE(fasta.layout_guessed());
    // The reading resumes where the misfit stopped it: every residue comes once, in order.
    EXPECT_TRUE(fasta.residues(0, c.begin, fasta.residue_count(0)) ==
                fuzz::read_linearly(bytes).records.front().residues.substr(c.begin))
        << "the residues differ";
    EXPECT_TRUE(fasta.layout_from_scan());
    expect_matches_model(fasta, bytes);
    EXPECT_FALSE(ScratchDir::exists(path + ".fai"));  // lines of unequal length: no index
  }
}

// `bytes` in `dir` as in.fa, opened through the index `fai_text` kept beside it (newer than it).
IndexedFasta open_by_index(ScratchDir& dir, const std::string& bytes, const std::string& fai_text) {
  const std::string path = dir.write("in.fa", bytes);
  dir.write("in.fa.fai", fai_text);
  return IndexedFasta::open(path);
}

// An index that fits the header, the lines read and the record's end, but not the lines between
// them, which hold a residue fewer: only confirming the record's length shows it, by reading the
// lines not read yet, and the scan then gives the record's true length.
TEST(IndexedFasta, ConfirmsALengthByTheResiduesNotReadYet) {
  const std::string bytes = ">a\nACGT\nAC\nAC\nACG\nACGT\n";
  ScratchDir dir;
  IndexedFasta fasta = open_by_index(dir, bytes, "a\t16\t3\t4\t5\n");
  ASSERT_FALSE(fasta.layout_from_scan());
  EXPECT_EQ(fasta.residues(0, 0, 4), "ACGT");
  EXPECT_EQ(fasta.residues(0, 12, 16), "ACGT");
  EXPECT_THROW(fasta.confirm_length(0), RecordsChangedError);
  EXPECT_EQ(fasta.residue_count(0), 15u);
  fasta.confirm_length(0);  // a layout from a scan stands confirmed
  expect_matches_model(fasta, bytes);
  EXPECT_FALSE(ScratchDir::exists(dir.path("in.fa.fai")));  // lines of unequal length: no index

  // Where every residue has been read and checked, nothing is left to confirm.
  IndexedFasta fitting = open_by_index(dir, ">a\nACGT\nACGT\n", "a\t8\t3\t4\t5\n");
  EXPECT_EQ(fitting.residues(0, 0, 8), "ACGTACGT");
  fitting.confirm_length(0);
  EXPECT_FALSE(fitting.layout_from_scan());
}

// The reading goes on after a scan where the records stay the same: views of their header texts
// taken before stay good.
TEST(IndexedFasta, KeepsTheRecordsWhereAScanFindsTheSameOnes) {
  const std::string bytes = ">a one\nACGT\nAC\nACGTAC\n>b two\nGG\n";
  ScratchDir dir;
  IndexedFasta fasta = open_by_index(dir, bytes, "a\t12\t7\t4\t5\nb\t2\t29\t2\t3\n");
  ASSERT_FALSE(fasta.layout_from_scan());
  const std::vector<std::string_view> views = fasta.header_views();
  const RecordLayout* first = &fasta.record(0);
  EXPECT_EQ(fasta.residues(0, 0, 12), "ACGTACACGTAC");
  EXPECT_TRUE(fasta.layout_from_scan());
  EXPECT_EQ(&fasta.record(0), first);
  EXPECT_EQ(views[0].data(), fasta.record(0).header_text.data());
  EXPECT_EQ(views, (std::vector<std::string_view>{"a one", "b two"}));
  expect_matches_model(fasta, bytes);
}

}  // namespace
}  // namespace fasplice
