/*
 * Finds the one spot where two arms match in order by searching the chosen records for four
 * needles: each arm as it stands and reverse-complemented. NeedleSearch takes a record's residues
 * as a stream and hands batches of matches to ArmPairing, which holds recent first-needle matches
 * per strand and joins second-needle matches to them. The tallies run on across records, while the
 * held matches are emptied at each new one. find_arm_place then returns the single pair's place or
 * throws with the tallies in words.
 */
#include "splice/arm_match.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "base/io/error.h"
#include "splice/needle_search.h"
#include "splice/reverse_complement.h"
#include "splice/splice.h"

namespace fasplice {
namespace {

// Places named in a message, of each arm and of the pairs.
constexpr std::size_t kPlacesListed = 5;

// The needles searched: the arms as they stand, and reverse-complemented.
enum Needle : std::size_t { kLeft, kRight, kRightReversed, kLeftReversed, kNeedles };

// On each strand, the needle that stands first on the plus strand and the one after it.
struct Strand {
  Needle first;
  Needle second;
  char sign;
};
// Reverse-complementing turns the arms' order round: a left-then-right pair on the minus strand
// reads, on the plus strand, as the right arm's needle and then the left's. The minus entry must
// stay at index 1, which take() reads as the minus strand.
constexpr std::array<Strand, 2> kStrands{
    {{kLeft, kRight, '+'}, {kRightReversed, kLeftReversed, '-'}}};

// How often something matched, and the first few places, "record:position:strand" (positions
// from 1 on the plus strand: of an arm, its first residue; of a pair, the first and the last
// residue of both arms).
struct Matches {
  std::uint64_t count = 0;
  std::vector<std::string> places;

  // Counts on after the list is full, so the places stay bounded while the message still gives the
  // true total.
  void add(const std::string& record, const std::string& position, char strand) {
    if (places.size() < kPlacesListed) places.push_back(record + ":" + position + ":" + strand);
    ++count;
  }
  std::string listed() const {
    if (count == 0) return "nowhere";
    std::string text = std::to_string(count) + (count == 1 ? " time (" : " times (");
    for (const std::string& place : places) {
      text.append(&place == &places.front() ? "" : ", ").append(place);
    }
    return text + (count > places.size() ? ", ...)" : ")");
  }
};

// Checks the length before asking for the residues, so an oversized record is refused without
// being loaded as an arm.
std::string arm_residues(IndexedFasta& arms, std::size_t record, const char* which) {
  const std::uint64_t length = arms.residue_count(record);
  const std::string where = in_quotes(arms.path()) + " record " +
                            in_quotes(arms.record(record).fai.name) + " (the " + which + " arm)";
  if (length < kMinArmResidues || length > kMaxArmResidues) {
    throw Error(where + " holds " + std::to_string(length) + " residues; an arm holds " +
                std::to_string(kMinArmResidues) + " to " + std::to_string(kMaxArmResidues));
  }
  return arms.residues(record, 0, length);
}

// Turns the order round first, then complements in place: AACG becomes GCAA, then CGTT. An arm
// with a residue that has no complement is refused outright, even if it would match on the plus
// strand.
std::string reverse_complement_of(const std::string& residues, const IndexedFasta& arms,
                                  std::size_t record) {
  std::string reversed(residues.rbegin(), residues.rend());
  for (char& residue : reversed) {
    const char complement = complement_of(residue);
    if (complement == '\0') {
      throw Error(in_quotes(arms.path()) + " record " + in_quotes(arms.record(record).fai.name) +
                  ": the residue " + in_quotes(std::string(1, residue)) +
                  " has no complement, so the arm cannot be matched on the minus strand");
    }
    residue = complement;
  }
  return reversed;
}

// Pairs the matches of the needles as the search hands them over, one record at a time.
class ArmPairing {
 public:
  explicit ArmPairing(const std::array<std::uint64_t, kNeedles>& lengths) : lengths_(lengths) {}

  // Must run before a record's matches arrive: firsts left from the previous record would
  // otherwise pair across records. Only the name's address is kept, so the string has to outlive
  // the record's search.
  void start_record(std::size_t record, const std::string& name) {
    record_ = record;
    name_ = &name;
    for (auto& firsts : firsts_) firsts.clear();
  }

  void take(std::uint64_t searched_from, const std::vector<std::vector<std::uint64_t>>& found) {
    for (Needle needle : {kLeft, kLeftReversed}) note_arm(left_, found[needle], needle);
    for (Needle needle : {kRight, kRightReversed}) note_arm(right_, found[needle], needle);
    for (std::size_t s = 0; s < kStrands.size(); ++s) {
      const Strand& strand = kStrands[s];
      const std::uint64_t first_length = lengths_[strand.first];
      std::deque<std::uint64_t>& firsts = firsts_[s];
      // A first needle this far back pairs with nothing from here on.
      const std::uint64_t reach = first_length + kMaxArmGap;
      while (!firsts.empty() && firsts.front() + reach < searched_from) firsts.pop_front();
      // Added before the seconds are looked at, so that two needles matched in one batch can pair.
      // The binary searches below need ascending positions, within a batch and from one batch to
      // the next.
      firsts.insert(firsts.end(), found[strand.first].begin(), found[strand.first].end());
      for (const std::uint64_t second : found[strand.second]) {
        // No room for the first needle before this match; going on would wrap the unsigned
        // subtraction below.
        if (second < first_length) continue;
        // The latest start at which the first needle still ends by the second's start: overlap is
        // refused, a gap of 0 allowed. With a first needle of 1000 residues and a second match at
        // 150000, last is 149000 and earliest 49000; a needle there ends at 50000, exactly 100000
        // residues before.
        const std::uint64_t last = second - first_length;
        const std::uint64_t earliest = last >= kMaxArmGap ? last - kMaxArmGap : 0;
        auto from = std::lower_bound(firsts.begin(), firsts.end(), earliest);
        const auto to = std::upper_bound(from, firsts.end(), last);
        for (; from != to; ++from) {
          pairs_.add(
              *name_,
              std::to_string(*from + 1) + "-" + std::to_string(second + lengths_[strand.second]),
              strand.sign);
          // Only the first pair is kept; later ones just raise the count. Needles of 20 residues
          // at 100 and 150 give the place [120, 150), listed above as 101-170.
          if (!place_) place_ = ArmPlace{record_, *name_, *from + first_length, second, s == 1};
        }
      }
    }
  }

  const Matches& pairs() const { return pairs_; }
  // Valid only once pairs().count is above 0, as place_ is empty until then.
  const ArmPlace& place() const { return *place_; }

  // Why no place was found, in words.
  std::string without_pair() const {
    std::string what =
        "the left arm matches " + left_.listed() + ", the right arm " + right_.listed();
    if (left_.count > 0 && right_.count > 0) {
      what += "; never the right arm after the left one on one record and strand, at most " +
              std::to_string(kMaxArmGap) + " residues apart";
    }
    return what;
  }

 private:
  void note_arm(Matches& arm, const std::vector<std::uint64_t>& found, Needle needle) {
    const char sign = needle == kLeft || needle == kRight ? '+' : '-';
    for (const std::uint64_t position : found) arm.add(*name_, std::to_string(position + 1), sign);
  }

  std::array<std::uint64_t, kNeedles> lengths_;
  std::size_t record_ = 0;
  const std::string* name_ = nullptr;
  // Of each strand, where its first needle matched, in order, as far back as a pair can reach.
  std::array<std::deque<std::uint64_t>, 2> firsts_;
  Matches left_, right_, pairs_;
  std::optional<ArmPlace> place_;
};

}  // namespace

ArmPlace find_arm_place(IndexedFasta& features, IndexedFasta& arms,
                        const std::string& record_name) {
  if (arms.record_count() != 2) {
    throw Error(in_quotes(arms.path()) + " holds " + std::to_string(arms.record_count()) +
                (arms.record_count() == 1 ? " record" : " records") +
                "; an arms file holds two: the left (upstream) arm, then the right one");
  }
  const std::string left = arm_residues(arms, 0, "left");
  const std::string right = arm_residues(arms, 1, "right");
  std::vector<std::string> needles(kNeedles);
  needles[kLeft] = left;
  needles[kRight] = right;
  needles[kRightReversed] = reverse_complement_of(right, arms, 1);
  needles[kLeftReversed] = reverse_complement_of(left, arms, 0);
  // Lengths in the order of the Needle enumerators; a reverse complement is as long as its arm.
  ArmPairing pairing({left.size(), right.size(), right.size(), left.size()});
  NeedleSearch search(needles, [&pairing](std::uint64_t searched_from, const auto& found) {
    pairing.take(searched_from, found);
  });

  std::size_t first = 0, last = features.record_count();
  if (!record_name.empty()) {
    first = find_named_record(features, record_name,
                              "cannot match the arms in record " + in_quotes(record_name));
    last = first + 1;
  }
  for (std::size_t record = first; record < last; ++record) {
    pairing.start_record(record, features.record(record).fai.name);
    search.start_record();
    features.stream_residues(record, 0, features.residue_count(record), search);
    search.finish_record();
  }
  const std::string where =
      in_quotes(features.path()) + (record_name.empty() ? "" : " record " + in_quotes(record_name));
  const Matches& pairs = pairing.pairs();
  if (pairs.count == 0) {
    throw Error("the arms of " + in_quotes(arms.path()) + " match no place in " + where + ": " +
                pairing.without_pair());
  }
  // The search does not stop at a second pair, so the count reported covers all the records
  // searched.
  if (pairs.count > 1) {
    throw Error("the arms of " + in_quotes(arms.path()) + " match " + pairs.listed() + " in " +
                where + "; an edit by its arms needs them to match once");
  }
  return pairing.place();
}

}  // namespace fasplice
