// A single edit placed by its homology arms (--match-arms): the output is the run by positions,
// on either strand, whatever the arms' lengths and the residues between them; the arms that match
// no place, or several, fail the run naming where they matched.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/genome_text.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::in_lines_of_60;
using testing_support::reverse_complement;
using testing_support::run_fasplice;
using testing_support::ScratchDirTest;

using Arguments = std::vector<std::string>;

// The same seed gives the same residues with any standard library, since the output of
// std::mt19937 is fixed by the C++ standard while that of its distributions is not. The letter is
// therefore picked by % 4 and not by a distribution, and the coordinates in the expected messages
// stay valid.
std::string random_residues(std::size_t length, unsigned seed) {
  std::mt19937 generator(seed);
  std::string residues(length, 'A');
  for (char& residue : residues) residue = "ACGT"[generator() % 4];
  return residues;
}

// The order carries the meaning: the first record is the left (upstream) arm, the second the right
// one, both read along the strand of the edit. The header "right" also appears in the expected
// message on an arm that is too short.
std::string arms_file(const std::string& left, const std::string& right) {
  return ">left\n" + in_lines_of_60(left) + ">right\n" + in_lines_of_60(right);
}

// chr1 of 300000 residues (more than one window of the search), residues 5001 to 15000 in lower
// case; chr2 of 20000.
class MatchArmsTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    std::string chr1_text = chr1_;
    // Adding 32 turns an upper-case ASCII letter into its lower-case form. Only the file gets
    // these letters. The arms are cut from chr1_, which stays upper case, so the case placed at
    // 6000 matches only if the search ignores letter case.
    for (std::size_t i = 5000; i < 15000; ++i) chr1_text[i] = static_cast<char>(chr1_[i] + 32);
    scratch_.write("genome.fa",
                   ">chr1 first\n" + in_lines_of_60(chr1_text) + ">chr2\n" + in_lines_of_60(chr2_));
    scratch_.write("insert.fa", ">cassette\nGATTACAGATTACAGGGCCCTTTAAA\n");
  }
  // The extra arguments go after the fixed ones. The output name varies because one test makes two
  // runs in the same folder and compares their files.
  Arguments run_on(const Arguments& extra, const std::string& output) const {
    Arguments arguments = {"-in", "genome.fa", "-is", "insert.fa", "-out", output};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  // Any name but "chr1" yields chr2_, so a case on a further record needs a branch here. The
  // reference is to a member of the fixture and holds for the whole test.
  const std::string& residues_of(const std::string& record) const {
    return record == "chr1" ? chr1_ : chr2_;
  }

  // The two seeds must differ, or the records would share their residues and an arm would match on
  // both. With random residues, an arm of 20 has about 4^20 (some 10^12) possible texts against
  // 640000 places on both strands, so a chance second match is not to be expected.
  const std::string chr1_ = random_residues(300000, 1), chr2_ = random_residues(20000, 2);
};

TEST_F(MatchArmsTest, EditsAsTheRunByPositionsOnEitherStrand) {
  const struct {
    const char* what;
    std::string record;
    std::size_t at;  // where the pair starts on the plus strand, from 0
    // The lengths follow the arms file, not the plus strand: on the minus strand the left arm is
    // the one at the higher coordinates. The last case fills chr2 exactly: 0 + 25 + 19000 + 975 =
    // 20000.
    std::size_t left, between, right;
    bool minus;
    Arguments extra;
  } cases[] = {
      {"plus, shortest arms", "chr2", 700, 20, 10, 20, false, {}},
      {"plus, nothing between, across a window of the search",
       "chr1",
       261000,
       2000,
       0,
       500,
       false,
       {}},
      {"plus, in lower-case residues", "chr1", 6000, 300, 45, 1200, false, {}},
      {"plus, most residues between", "chr1", 150000, 20, 100000, 25, false, {}},
      {"minus", "chr1", 1000, 20, 37, 30, true, {}},
      {"minus, long arms, nothing between", "chr2", 12000, 2000, 0, 2000, true, {}},
      {"minus with -rc: the insert as it stands", "chr2", 5000, 40, 5, 60, true, {"-rc"}},
      {"plus with -rc, in the record given",
       "chr2",
       17000,
       50,
       3,
       50,
       false,
       {"-rc", "-rec", "chr2"}},
      {"at the record's start and end", "chr2", 0, 25, 19000, 975, false, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string& record = residues_of(test.record);
    // On the plus strand: the first arm, the residues between, the second arm.
    const std::size_t first = test.minus ? test.right : test.left;
    // For the case "minus" (at 1000, left 20, between 37, right 30), the first arm on the plus
    // strand is the right one, 30 long. The cut then runs from 1030 to 1067, and the left arm
    // covers 1067 to 1087.
    const std::size_t second = test.minus ? test.left : test.right;
    const std::size_t cut_start = test.at + first, cut_end = cut_start + test.between;
    std::string left = record.substr(test.at, first), right = record.substr(cut_end, second);
    if (test.minus) {
      // Reverse-complementing a stretch also reverses the order of its parts, so the arm that
      // comes second on the plus strand is read first on the minus strand. Both steps are needed:
      // the swap alone would leave arms that read along the wrong strand.
      std::swap(left, right);
      left = reverse_complement(left);
      right = reverse_complement(right);
    }
    scratch_.write("arms.fa", arms_file(left, right));
    const auto by_arms = run_fasplice(scratch_, run_on(
                                                    [&] {
                                                      Arguments extra = {"--match-arms", "arms.fa"};
                                                      extra.insert(extra.end(), test.extra.begin(),
                                                                   test.extra.end());
                                                      return extra;
                                                    }(),
                                                    "by_arms.fa"));
    ASSERT_EQ(by_arms.status, 0) << by_arms.err;

    // An edit on the minus strand takes the insert reverse-complemented, and -rc turns it once
    // more. The two cancel out: minus with -rc gives '+', while plus with -rc gives '-'.
    const bool minus_insert = test.minus != (std::ranges::count(test.extra, "-rc") == 1);
    // Positions count from 0 and the end is the first residue kept after the cut. With nothing
    // between the arms, start and end are equal and the run inserts without removing a residue.
    Arguments positions = {
        "-rec", test.record, "-start", std::to_string(cut_start), "-end", std::to_string(cut_end)};
    if (minus_insert) positions.push_back("-rc");
    const auto by_positions = run_fasplice(scratch_, run_on(positions, "by_positions.fa"));
    ASSERT_EQ(by_positions.status, 0) << by_positions.err;
    EXPECT_EQ(scratch_.read(path("by_arms.fa")), scratch_.read(path("by_positions.fa")));
    // The run by arms also reports the place it found on standard error, as one tab-separated line
    // with the same 0-based start and end that the run by positions was given.
    EXPECT_NE(by_arms.err.find(test.record + "\t" + std::to_string(cut_start) + "\t" +
                               std::to_string(cut_end) + "\tcassette\t" +
                               (minus_insert ? "-" : "+") + "\n"),
              std::string::npos)
        << by_arms.err;
  }
}

TEST_F(MatchArmsTest, ArmsTooFarApartMatchNoPlace) {
  // The left arm ends at 150020 and the right one starts at 250021, so 100001 residues lie between
  // them, one more than the limit. The case with 100000 between passes in the test above, and
  // together they pin the limit from both sides. The message counts from 1, hence 150001 and
  // 250022.
  const std::string left = chr1_.substr(150000, 20), right = chr1_.substr(250021, 25);
  scratch_.write("arms.fa", arms_file(left, right));
  const auto outcome = run_fasplice(scratch_, run_on({"-match", "arms.fa"}, "new.fa"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "fasplice: the arms of 'arms.fa' match no place in 'genome.fa': the left arm matches 1 "
            "time (chr1:150001:+), the right arm 1 time (chr1:250022:+); never the right arm after "
            "the left one on one record and strand, at most 100000 residues apart\n");
  EXPECT_FALSE(scratch_.exists(path("new.fa")));
}

// chr1 of 5000 residues; chr2 holds a copy of chr1's residues 2001 to 2300 after 1000 others.
class MatchArmsErrorTest : public ScratchDirTest {
 protected:
  // The copy starts at position 1000 of chr2, so a stretch at 2000 + n of chr1, for n below 300,
  // also stands at 1000 + n of chr2. This is what makes an arm pair match twice.
  void SetUp() override {
    scratch_.write("genome.fa",
                   ">chr1\n" + in_lines_of_60(chr1_) + ">chr2\n" +
                       in_lines_of_60(random_residues(1000, 4) + chr1_.substr(2000, 300) +
                                      random_residues(1000, 5)));
    scratch_.write("insert.fa", ">cassette\nGATTACA\n");
  }
  const std::string chr1_ = random_residues(5000, 3);
};

TEST_F(MatchArmsErrorTest, FailsNamingWhatMatchedAndWhere) {
  // The pair spans 2000 to 2150 from 0, reported as 2001-2150 with both ends included. Its copy on
  // chr2 is reported as 1001-1150.
  const std::string repeated_left = chr1_.substr(2000, 50), repeated_right = chr1_.substr(2100, 50);
  // A seed used for no record, so this arm stands for one that matches nowhere.
  const std::string elsewhere = random_residues(30, 6);
  const struct {
    const char* what;
    // The overlapping pair is the tightest one: the left arm ends before 330 and the right one
    // starts at 329, so they share a single residue and are refused. A right arm starting at 330
    // would be a pair with nothing between, which the test above accepts.
    std::string arms;
    Arguments extra;
    // Status 1 is for files or matches that the run cannot use, status 2 for arguments that
    // exclude each other. The messages of the latter start with "error: ".
    int status;
    std::string message;
  } cases[] = {
      {"a second full pair",
       arms_file(repeated_left, repeated_right),
       {},
       1,
       "the arms of 'arms.fa' match 2 times (chr1:2001-2150:+, chr2:1001-1150:+) in 'genome.fa'; "
       "an edit by "
       "its arms needs them to match once"},
      {"one arm alone, on the minus strand",
       arms_file(reverse_complement(chr1_.substr(100, 30)), elsewhere),
       {},
       1,
       "the arms of 'arms.fa' match no place in 'genome.fa': the left arm matches 1 time "
       "(chr1:101:-), the right arm nowhere"},
      {"the arms in the wrong order",
       arms_file(chr1_.substr(300, 30), chr1_.substr(200, 30)),
       {},
       1,
       "the arms of 'arms.fa' match no place in 'genome.fa': the left arm matches 1 time "
       "(chr1:301:+), the right arm 1 time (chr1:201:+); never the right arm after the left one "
       "on one record and strand, at most 100000 residues apart"},
      {"overlapping arms",
       arms_file(chr1_.substr(300, 30), chr1_.substr(329, 30)),
       {},
       1,
       "the arms of 'arms.fa' match no place in 'genome.fa': the left arm matches 1 time "
       "(chr1:301:+), the right arm 1 time (chr1:330:+); never the right arm after the left one "
       "on one record and strand, at most 100000 residues apart"},
      {"the pair of another record",
       arms_file(chr1_.substr(300, 30), chr1_.substr(400, 30)),
       {"-rec", "chr2"},
       1,
       "the arms of 'arms.fa' match no place in 'genome.fa' record 'chr2': the left arm matches "
       "nowhere, the right arm nowhere"},
      {"one record",
       ">left\n" + in_lines_of_60(chr1_.substr(300, 30)),
       {},
       1,
       "'arms.fa' holds 1 record; an arms file holds two: the left (upstream) arm, then the "
       "right one"},
      {"three records",
       arms_file(repeated_left, repeated_right) + ">more\nACGT\n",
       {},
       1,
       "'arms.fa' holds 3 records; an arms file holds two: the left (upstream) arm, then the "
       "right one"},
      {"an arm too short",
       arms_file(chr1_.substr(300, 30), chr1_.substr(400, 19)),
       {},
       1,
       "'arms.fa' record 'right' (the right arm) holds 19 residues; an arm holds 20 to 5000"},
      {"positions too",
       arms_file(repeated_left, repeated_right),
       {"-start", "5"},
       2,
       "error: argument -start/--start: not allowed with argument -match/--match-arms"},
      {"a table too",
       arms_file(repeated_left, repeated_right),
       {"-bat", "edits.tsv"},
       2,
       "error: argument -match/--match-arms: not allowed with argument -bat/--batch"},
      {"a new record too",
       arms_file(repeated_left, repeated_right),
       {"-new", "EGFP"},
       2,
       "error: argument -match/--match-arms: not allowed with argument -new/--new-record"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    scratch_.write("arms.fa", test.arms);
    Arguments arguments = {"-in",    "genome.fa", "-is",  "insert.fa",
                           "-match", "arms.fa",   "-out", "new.fa"};
    arguments.insert(arguments.end(), test.extra.begin(), test.extra.end());
    const auto outcome = run_fasplice(scratch_, arguments);
    EXPECT_EQ(outcome.status, test.status);
    // The message is searched for and not compared whole, so that text ahead of it, such as a
    // usage line, may precede it. The prefix and the newline still pin both of its ends.
    EXPECT_NE(outcome.err.find("fasplice: " + test.message + "\n"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(scratch_.exists(path("new.fa")));
  }
}

// Where the repeated pair stands in one record only, that record is edited.
TEST_F(MatchArmsErrorTest, SearchesOnlyTheRecordGiven) {
  scratch_.write("arms.fa", arms_file(chr1_.substr(2000, 50), chr1_.substr(2100, 50)));
  const auto by_arms = run_fasplice(scratch_, {"-in", "genome.fa", "-is", "insert.fa", "-match",
                                               "arms.fa", "-rec", "chr2", "-out", "by_arms.fa"});
  ASSERT_EQ(by_arms.status, 0) << by_arms.err;
  // On chr2 the left arm covers 1000 to 1050 and the right one 1100 to 1150, so the equivalent
  // positions are the gap between them, 1050 to 1100.
  const auto by_positions =
      run_fasplice(scratch_, {"-in", "genome.fa", "-is", "insert.fa", "-rec", "chr2", "-start",
                              "1050", "-end", "1100", "-out", "by_positions.fa"});
  ASSERT_EQ(by_positions.status, 0) << by_positions.err;
  EXPECT_EQ(scratch_.read(path("by_arms.fa")), scratch_.read(path("by_positions.fa")));
}

}  // namespace
}  // namespace fasplice
