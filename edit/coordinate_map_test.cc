#include "edit/coordinate_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_plans.h"

namespace fasplice {

void PrintTo(const KeptPiece& piece, std::ostream* out) {
  *out << "[" << piece.old_start << ", " << piece.old_end << ") at " << piece.new_start;
}

namespace {

using testing_support::edit_of;

EditedRecord record_of(std::uint64_t old_length, std::vector<RecordEdit> edits) {
  return {0, "chr1", old_length, std::move(edits)};
}

// 30 residues: 2 put in at 0, [5, 8) deleted, 3 and then 1 put in at 12, [20, 25) replaced by 4,
// 5 put in at 30. New record: 2 inserted, old [0, 5) at 2, old [8, 12) at 7, 4 inserted at 11,
// old [12, 20) at 15, 4 inserted at 23, old [25, 30) at 27, 5 inserted at 32: 37 residues.
const EditedRecord kSeveral =
    record_of(30, {edit_of(0, 0, 2), edit_of(5, 8, 0), edit_of(12, 12, 3), edit_of(12, 12, 1),
                   edit_of(20, 25, 4), edit_of(30, 30, 5)});

// 30 residues: [2, 4) substituted, 3 put in at 10, [10, 11) and [20, 25) substituted, [26, 28)
// deleted.
const EditedRecord kSubstituted =
    record_of(30, {edit_of(2, 4, 2), edit_of(10, 10, 3), edit_of(10, 11, 1), edit_of(20, 25, 5),
                   edit_of(26, 28, 0)});

TEST(CoordinateMapTest, SubstitutionsKeepPositionsAndAreFound) {
  const CoordinateMap map(kSubstituted);
  EXPECT_EQ(map.new_length(), 31u);
  struct Case {
    std::uint64_t a, b;
    Passage passage;
    std::vector<KeptPiece> pieces;
    bool substituted;
  };
  const Case cases[] = {
      {0, 2, Passage::kBefore, {{0, 2, 0}}, false},     // ends where a substitution starts
      {1, 5, Passage::kBefore, {{1, 5, 1}}, true},      // over it
      {2, 3, Passage::kBefore, {{2, 3, 2}}, true},      // inside it
      {4, 10, Passage::kBefore, {{4, 10, 4}}, false},   // between two
      {10, 11, Passage::kMoved, {{10, 11, 13}}, true},  // after the insertion at its start
      {8, 12, Passage::kMet, {{8, 10, 8}, {10, 12, 13}}, true},
      {11, 20, Passage::kMoved, {{11, 20, 14}}, false},
      {19, 26, Passage::kMoved, {{19, 26, 22}}, true},  // over [20, 25), up to the deletion
      {24, 29, Passage::kMet, {{24, 26, 27}, {28, 29, 29}}, true},
      {25, 30, Passage::kMet, {{25, 26, 28}, {28, 30, 29}}, false},
  };
  std::vector<KeptPiece> pieces;
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "[" << test.a << ", " << test.b << ")");
    EXPECT_EQ(map.pieces_of(test.a, test.b, pieces), test.passage);
    EXPECT_EQ(pieces, test.pieces);
    EXPECT_EQ(map.substituted(test.a, test.b), test.substituted);
  }
  // Within substituted residues, before and after the insertion at 10.
  for (const auto& [old_position, new_position] :
       {std::pair<std::uint64_t, std::uint64_t>{2, 2}, {3, 3}, {22, 25}, {24, 27}}) {
    EXPECT_EQ(map.start_of(old_position), new_position);
    EXPECT_EQ(map.end_of(old_position + 1), new_position + 1);
  }
}

TEST(CoordinateMapTest, PiecesOfARangeThroughSeveralEdits) {
  const CoordinateMap map(kSeveral);
  EXPECT_EQ(map.new_length(), 37u);
  EXPECT_EQ(map.new_length(), kSeveral.new_length());
  struct Case {
    std::uint64_t a, b;
    Passage passage;
    std::vector<KeptPiece> pieces;
  };
  const Case cases[] = {
      {0, 0, Passage::kBefore, {{0, 0, 0}}},            // empty, at the insertion at 0
      {0, 3, Passage::kMoved, {{0, 3, 2}}},             // starts at an insertion: moves past it
      {3, 5, Passage::kMoved, {{3, 5, 5}}},             // ends where a deletion starts
      {4, 10, Passage::kMet, {{4, 5, 6}, {8, 10, 7}}},  // a deletion inside
      {6, 7, Passage::kMet, {}},                        // inside the deletion: gone
      {10, 14, Passage::kMet, {{10, 12, 9}, {12, 14, 15}}},  // two insertions at one point
      {12, 14, Passage::kMoved, {{12, 14, 15}}},             // starts at them
      {4, 30, Passage::kMet, {{4, 5, 6}, {8, 12, 7}, {12, 20, 15}, {25, 30, 27}}},
      {22, 27, Passage::kMet, {{25, 27, 27}}},    // starts within a replaced range
      {30, 30, Passage::kMoved, {{30, 30, 32}}},  // empty, before the insertion at the end
  };
  std::vector<KeptPiece> pieces;
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "[" << test.a << ", " << test.b << ")");
    EXPECT_EQ(map.pieces_of(test.a, test.b, pieces), test.passage);
    EXPECT_EQ(pieces, test.pieces);
  }
}

TEST(CoordinateMapTest, PiecesDoNotDependOnTheOrderOfTheRangesAsked) {
  // Many edits, so that ranges asked in order, backwards and at random land near the edits of
  // the range before, far past them and before them.
  std::vector<RecordEdit> edits;
  for (std::uint64_t at = 3; at + 4 < 200; at += 7) {
    edits.push_back(at % 3 == 0   ? edit_of(at, at + 3, 0)
                    : at % 3 == 1 ? edit_of(at, at, 2)
                                  : edit_of(at, at + 4, 1));
  }
  const EditedRecord record = record_of(200, edits);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::uint64_t a = 0; a <= 200; a += 3) {
    for (std::uint64_t b = a; b <= std::min<std::uint64_t>(a + 40, 200); b += 5) {
      ranges.emplace_back(a, b);
    }
  }
  const auto pieces_in_order = [&](const std::vector<std::size_t>& order) {
    const CoordinateMap map(record);
    std::vector<std::vector<KeptPiece>> all(ranges.size());
    std::vector<Passage> passages(ranges.size());
    for (std::size_t i : order)
      passages[i] = map.pieces_of(ranges[i].first, ranges[i].second, all[i]);
    return std::pair(passages, all);
  };
  std::vector<std::size_t> order(ranges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto in_order = pieces_in_order(order);
  std::vector<std::size_t> backwards(order.rbegin(), order.rend());
  EXPECT_EQ(pieces_in_order(backwards), in_order);
  std::vector<std::size_t> shuffled = order;
  for (std::size_t i = 0; i < shuffled.size(); ++i)
    std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
  EXPECT_EQ(pieces_in_order(shuffled), in_order);
  // A range whose edits lie on both sides, against the pieces worked out by hand: edits at 45
  // (delete [45, 48)), 52 (put in 2), 59 (replace [59, 63) by 1).
  std::vector<KeptPiece> pieces;
  const CoordinateMap map(record);
  EXPECT_EQ(map.pieces_of(150, 150, pieces), Passage::kMoved);
  ASSERT_EQ(map.pieces_of(44, 61, pieces), Passage::kMet);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].old_end, 45u);
  EXPECT_EQ(pieces[1].old_start, 48u);
  EXPECT_EQ(pieces[1].old_end, 52u);
  EXPECT_EQ(pieces[2].old_start, 52u);
  EXPECT_EQ(pieces[2].old_end, 59u);
  EXPECT_EQ(pieces[2].new_start - pieces[1].new_end(), 2u);
}

TEST(CoordinateMapTest, StartsAndEndsMoveOutOfRemovedResidues) {
  const CoordinateMap map(kSeveral);
  struct Case {
    std::uint64_t position, start, end;
  };
  const Case cases[] = {
      {0, 2, 0},     // a start moves past the insertion at 0, an end stays before it
      {6, 7, 7},     // within the deletion
      {12, 15, 11},  // at the two insertions
      {22, 27, 23},  // within the replaced range: after its insert, or before it
      {30, 37, 32},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.position);
    EXPECT_EQ(map.start_of(test.position), test.start);
    EXPECT_EQ(map.end_of(test.position), test.end);
  }
}

TEST(CoordinateMapTest, OrderOfEditsAtOnePoint) {
  std::vector<KeptPiece> pieces;
  // [5, 10) replaced by 2, then 3 put in at 5: the insertion follows the replacement's insert.
  const CoordinateMap after(record_of(20, {edit_of(5, 10, 2), edit_of(5, 5, 3)}));
  EXPECT_EQ(after.edits()[1].new_start, 7u);
  EXPECT_EQ(after.pieces_of(7, 12, pieces), Passage::kMet);
  EXPECT_EQ(pieces, (std::vector<KeptPiece>{{10, 12, 10}}));
  EXPECT_EQ(after.pieces_of(0, 20, pieces), Passage::kMet);
  EXPECT_EQ(pieces, (std::vector<KeptPiece>{{0, 5, 0}, {10, 20, 10}}));
  // The other way round.
  const CoordinateMap before(record_of(20, {edit_of(5, 5, 3), edit_of(5, 10, 2)}));
  EXPECT_EQ(before.edits()[1].new_start, 8u);
  EXPECT_EQ(before.pieces_of(0, 20, pieces), Passage::kMet);
  EXPECT_EQ(pieces, (std::vector<KeptPiece>{{0, 5, 0}, {10, 20, 10}}));
}

TEST(CoordinateMapTest, ResiduesThatStandTwiceMapToTheirFirstCopy) {
  // [3, 6) stand twice: a pure insertion at 6 of the insert's 4 and the second copy's 3.
  const CoordinateMap map(record_of(10, {edit_of(6, 3, 4)}));
  EXPECT_EQ(map.new_length(), 17u);
  std::vector<KeptPiece> pieces;
  EXPECT_EQ(map.pieces_of(2, 8, pieces), Passage::kMet);
  EXPECT_EQ(pieces, (std::vector<KeptPiece>{{2, 6, 2}, {6, 8, 13}}));
}

}  // namespace
namespace {

// The map's answers worked out plainly from every edit: searches over whole lists of MappedEdit,
// no blocks and no cursors. The compact map must answer as it does.
class ModelMap {
 public:
  explicit ModelMap(const std::vector<MappedEdit>& edits) {
    for (const MappedEdit& edit : edits) {
      if (edit.substitution()) {
        substitutions_.emplace_back(edit.removed_start, edit.removed_end);
      } else {
        shifts_.push_back(edit);
      }
    }
  }

  bool substituted(std::uint64_t a, std::uint64_t b) const {
    const auto found = std::partition_point(
        substitutions_.begin(), substitutions_.end(),
        [&](const std::pair<std::uint64_t, std::uint64_t>& range) { return range.second <= a; });
    return found != substitutions_.end() && found->first < b;
  }

  Passage pieces_of(std::uint64_t a, std::uint64_t b, std::vector<KeptPiece>& pieces) const {
    pieces.clear();
    std::size_t first = starting_before(a, true);
    const std::size_t last = starting_before(b, false);
    while (first > 0 && shifts_[first - 1].old_resume > a) --first;
    if (first >= last) {
      if (last == 0) {
        pieces.push_back({a, b, a});
        return Passage::kBefore;
      }
      const MappedEdit& before = shifts_[last - 1];
      pieces.push_back({a, b, a - before.old_resume + before.new_resume});
      return Passage::kMoved;
    }
    std::uint64_t old_at = first > 0 ? shifts_[first - 1].old_resume : 0;
    std::uint64_t new_at = first > 0 ? shifts_[first - 1].new_resume : 0;
    std::uint64_t from = a;
    for (std::size_t i = first; i < last; ++i) {
      if (shifts_[i].removed_start > from) {
        pieces.push_back({from, shifts_[i].removed_start, from - old_at + new_at});
      }
      old_at = shifts_[i].old_resume;
      new_at = shifts_[i].new_resume;
      from = std::max(from, old_at);
    }
    if (b > from) pieces.push_back({from, b, from - old_at + new_at});
    return Passage::kMet;
  }

  std::uint64_t start_of(std::uint64_t position) const {
    for (;;) {
      const std::size_t before = starting_before(position, true);
      if (before == 0) return position;
      const MappedEdit& edit = shifts_[before - 1];
      if (position >= edit.old_resume) return position - edit.old_resume + edit.new_resume;
      position = edit.old_resume;
    }
  }

  std::uint64_t end_of(std::uint64_t position) const {
    for (;;) {
      const std::size_t before = starting_before(position, false);
      if (before == 0) return position;
      const MappedEdit& edit = shifts_[before - 1];
      if (position > edit.old_resume) return position - edit.old_resume + edit.new_resume;
      position = edit.removed_start;
    }
  }

 private:
  // How many shifts start at or before `position` (before it, with `inclusive` false).
  std::size_t starting_before(std::uint64_t position, bool inclusive) const {
    return static_cast<std::size_t>(
        std::partition_point(shifts_.begin(), shifts_.end(),
                             [&](const MappedEdit& edit) {
                               return inclusive ? edit.removed_start <= position
                                                : edit.removed_start < position;
                             }) -
        shifts_.begin());
  }

  std::vector<MappedEdit> shifts_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> substitutions_;
};

// Random edits of a random record: gaps and lengths of 0, a few, or billions (positions far past
// 2^32), so edits fall at 0, at the end, side by side and several at one point. With `plan_only`
// it also makes edits that only a plan holds: an insertion at the start of the replacement before
// it, and residues that stand twice.
EditedRecord random_record(std::mt19937_64& random, bool plan_only) {
  const auto length = [&](int kinds) -> std::uint64_t {
    switch (random() % kinds) {
      case 0:
        return 0;
      case 1:
        return 1;
      case 2:
        return 1 + random() % 6;
      default:
        return (std::uint64_t{1} << 32) + random() % (std::uint64_t{1} << 36);
    }
  };
  const bool huge = random() % 2 == 0;
  const std::size_t count = random() % 4 == 0 ? random() % 4 : random() % 400;
  std::vector<RecordEdit> edits;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    at += length(huge ? 4 : 3);
    const std::uint64_t removed = length(random() % 8 == 0 ? 4 : 3);
    std::uint64_t inserted = length(random() % 8 == 0 ? 4 : 3);
    if (random() % 2 == 0) inserted = removed;  // a substitution (or nothing at all)
    if (plan_only && i > 0 && random() % 8 == 0) {
      const RecordEdit& last = edits.back();
      if (last.cut_end > last.cut_start) {
        edits.push_back(edit_of(last.cut_start, last.cut_start, 1 + inserted));
        continue;
      }
    }
    if (plan_only && removed > 0 && random() % 8 == 0) {
      edits.push_back(edit_of(at + removed, at, inserted));  // [at, at + removed) stand twice
    } else {
      edits.push_back(edit_of(at, at + removed, inserted));
    }
    at += removed;
  }
  if (random() % 2 == 0) at += length(huge ? 4 : 3);
  return record_of(at, std::move(edits));
}

std::string range_text(std::uint64_t a, std::uint64_t b) {
  std::ostringstream text;
  text << "[" << a << ", " << b << ")";
  return text.str();
}

// The first question on which `map` and `model` differ, asking about the ranges between
// `positions` in their order (each with the next few), or "" when they agree on all.
std::string first_difference(const CoordinateMap& map, const ModelMap& model,
                             const std::vector<std::uint64_t>& positions, std::size_t span) {
  std::vector<KeptPiece> pieces, expected;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::uint64_t a = positions[i];
    if (map.start_of(a) != model.start_of(a)) return "start_of " + std::to_string(a);
    if (map.end_of(a) != model.end_of(a)) return "end_of " + std::to_string(a);
    for (std::size_t j = i; j < std::min(positions.size(), i + span); ++j) {
      const std::uint64_t b = std::max(a, positions[j]);
      if (map.pieces_of(a, b, pieces) != model.pieces_of(a, b, expected) || pieces != expected) {
        return "pieces_of " + range_text(a, b);
      }
      if (map.substituted(a, b) != model.substituted(a, b))
        return "substituted " + range_text(a, b);
    }
  }
  return "";
}

}  // namespace

// Maps built both ways over random edits answer every question as the model of today's lists:
// positions and lengths past 2^32, edits at 0 and at the end, side by side and at one point, many
// blocks; asked in order, backwards and at random, which moves the map's cursors every way.
TEST(CoordinateMapTest, RandomEditsAnswerAsAPlainModel) {
  std::mt19937_64 random(29);
  for (int round = 0; round < 150; ++round) {
    const bool plan_only = round % 3 == 2;
    const EditedRecord record = random_record(random, plan_only);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << record.edits.size()
                                    << " edits over " << record.old_length);
    const CoordinateMap planned(record);
    const ModelMap model(planned.edits());
    CoordinateMap built(record.old_length);
    for (const RecordEdit& edit : record.edits)
      built.add(edit.cut_start, edit.cut_end, edit.insert_length);
    // Every edit's ends, a residue on each side, and the record's ends.
    std::vector<std::uint64_t> positions = {0, 1, record.old_length};
    for (const MappedEdit& edit : planned.edits()) {
      for (const std::uint64_t at : {edit.removed_start, edit.removed_end, edit.old_resume}) {
        positions.insert(positions.end(), {at - 1, at, at + 1});
      }
    }
    std::erase_if(positions, [&](std::uint64_t at) { return at > record.old_length; });
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<std::uint64_t> backwards(positions.rbegin(), positions.rend());
    std::vector<std::uint64_t> shuffled = positions;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const std::vector<std::uint64_t>* order : {&positions, &backwards, &shuffled}) {
      EXPECT_EQ(first_difference(planned, model, *order, 5), "");
      if (!plan_only) {
        EXPECT_EQ(built.new_length(), planned.new_length());
        EXPECT_EQ(first_difference(built, model, *order, 5), "");
      }
    }
    // Ranges over many edits, and the whole record.
    std::vector<std::uint64_t> sparse;
    for (std::size_t i = 0; i < positions.size(); i += 16) sparse.push_back(positions[i]);
    sparse.push_back(record.old_length);
    EXPECT_EQ(first_difference(planned, model, sparse, sparse.size()), "");
  }
}

// A map built edit by edit, as a VCF's variants come, answers every question as the map of the
// same edits held in a plan: substitutions, deletions, insertions and replacements, at the record's
// ends too.
TEST(CoordinateMapTest, AMapBuiltEditByEditAnswersAsThePlansMap) {
  for (const EditedRecord& record :
       {kSubstituted, record_of(30, {edit_of(0, 1, 1), edit_of(1, 3, 0), edit_of(7, 7, 4),
                                     edit_of(9, 12, 5), edit_of(29, 30, 0)})}) {
    const CoordinateMap planned(record);
    CoordinateMap built(record.old_length);
    for (const RecordEdit& edit : record.edits)
      built.add(edit.cut_start, edit.cut_end, edit.insert_length);
    EXPECT_EQ(built.new_length(), planned.new_length());
    std::vector<KeptPiece> pieces, expected;
    for (std::uint64_t a = 0; a <= record.old_length; ++a) {
      EXPECT_EQ(built.start_of(a), planned.start_of(a)) << a;
      EXPECT_EQ(built.end_of(a), planned.end_of(a)) << a;
      for (std::uint64_t b = a; b <= record.old_length; ++b) {
        EXPECT_EQ(built.pieces_of(a, b, pieces), planned.pieces_of(a, b, expected))
            << a << " " << b;
        EXPECT_EQ(pieces, expected) << a << " " << b;
        EXPECT_EQ(built.substituted(a, b), planned.substituted(a, b)) << a << " " << b;
      }
    }
    EXPECT_TRUE(built.edits().empty());
  }
}

}  // namespace fasplice
