#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "edit/delta_blocks.h"
#include "edit/edit_plan.h"

namespace fasplice {

// One edit of a record as the map sees it: residues [removed_start, removed_end) of the old
// record give way to `inserted_length` residues that start at `new_start` in the new record.
// An edit whose start lies past its end is a pure insertion at its start of the insert and the
// residues that stand twice (their second copy), so that those residues map to their first copy,
// the same alignment the chain gives.
struct MappedEdit {
  std::uint64_t removed_start = 0;
  std::uint64_t removed_end = 0;  // >= removed_start
  std::uint64_t inserted_length = 0;
  std::uint64_t new_start = 0;
  // Where the old record resumes after this edit (and every edit before it), and where that
  // residue stands in the new record.
  std::uint64_t old_resume = 0;
  std::uint64_t new_resume = 0;

  // Removes as many residues as it puts in: positions stay one to one through it.
  bool substitution() const {
    return removed_end > removed_start && removed_end - removed_start == inserted_length;
  }
};

// A stretch [old_start, old_end) of the old record that no edit touches, and where it starts in
// the new record.
struct KeptPiece {
  std::uint64_t old_start = 0;
  std::uint64_t old_end = 0;
  std::uint64_t new_start = 0;

  std::uint64_t new_end() const { return new_start + (old_end - old_start); }
  bool operator==(const KeptPiece&) const = default;
};

// How a range [a, b) of the old record comes through the edits.
enum class Passage {
  kBefore,  // every edit lies at or after b: unchanged
  kMoved,   // edits lie only before it: moved as a whole
  kMet,     // an edit removes residues of it, or an insertion falls strictly inside it
};

// Positions of one old record (from 0) through all its edits, in order along it. A position moves
// by the sum of what the edits before it add and remove. A range that an edit meets keeps the
// stretches between the edits: for a pure insertion at s, a range that ends at s stays before it
// and one that starts at s moves after it; insertions at one point stand in the plan's order.
// A substitution moves nothing and meets nothing: its residues keep their positions, and
// substituted() says which ranges hold some of them. The map keeps each shift and substitution as
// a few bytes (DeltaBlocks), and each kind of query reads on from where the last one ended: a map
// is read by one thread at a time.
class CoordinateMap {
 public:
  explicit CoordinateMap(const EditedRecord& record);
  // A map built edit by edit (see add) over a record of `old_length` residues.
  explicit CoordinateMap(std::uint64_t old_length)
      : old_length_(old_length), new_length_(old_length) {}

  // Adds an edit after every edit added before (at or past the end of their removed residues):
  // residues [cut_start, cut_end) give way to `insert_length` others. Such a map keeps what a lift
  // asks of it, not edits(), which stays empty (it places the inserts of a plan's edits).
  void add(std::uint64_t cut_start, std::uint64_t cut_end, std::uint64_t insert_length);

  std::uint64_t old_length() const { return old_length_; }
  std::uint64_t new_length() const { return new_length_; }
  // Every edit, in the order of the record's edits (none for a map built by add()).
  const std::vector<MappedEdit>& edits() const { return edits_; }

  // Whether a substitution replaces residues of [a, b).
  bool substituted(std::uint64_t a, std::uint64_t b) const;

  // Replaces `pieces` with what is left of [a, b): for kBefore and kMoved the whole range, for
  // kMet the stretches between the edits that hold residues (none when all of it is removed).
  Passage pieces_of(std::uint64_t a, std::uint64_t b, std::vector<KeptPiece>& pieces) const {
    pieces.clear();
    // Most ranges lie before every edit or after every edit.
    if (shifts_.empty() || b <= shifts_.front().removed_start) {
      pieces.push_back({a, b, a});
      return Passage::kBefore;
    }
    if (const Shift& back = shifts_.back(); a >= back.old_resume && back.removed_start < b) {
      pieces.push_back({a, b, a - back.old_resume + back.new_resume});
      return Passage::kMoved;
    }
    return pieces_met(a, b, pieces);
  }

  // The new position of a range's start (`start_of`) or end (`end_of`): a start within removed
  // residues moves to the first kept residue after them, an end within them back to the last
  // kept residue before them.
  std::uint64_t start_of(std::uint64_t position) const;
  std::uint64_t end_of(std::uint64_t position) const;

 private:
  // What the queries read of a shift (an edit that is not a substitution, see MappedEdit).
  struct Shift {
    std::uint64_t removed_start = 0;
    std::uint64_t old_resume = 0;
    std::uint64_t new_resume = 0;
  };
  // A shift as the distance from where the old record resumed before it, the residues it
  // removes past that, and the change it makes to the offset of new positions to old ones.
  struct ShiftCoding {
    using Entry = Shift;
    static constexpr std::size_t kNumbers = 3;
    static void encode(const Shift& before, const Shift& shift, std::uint64_t* numbers);
    static Shift decode(const Shift& before, const std::uint64_t* numbers);
  };
  // The old residues [start, end) of a substitution.
  struct Substitution {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
  };
  // A substitution as the distance from the end of the one before and its length.
  struct SubstitutionCoding {
    using Entry = Substitution;
    static constexpr std::size_t kNumbers = 2;
    static void encode(const Substitution& before, const Substitution& substitution,
                       std::uint64_t* numbers);
    static Substitution decode(const Substitution& before, const std::uint64_t* numbers);
  };
  using Shifts = DeltaBlocks<ShiftCoding>;
  using Substitutions = DeltaBlocks<SubstitutionCoding>;

  // Files `mapped` under the substitutions or the shifts.
  void file(const MappedEdit& mapped);
  // pieces_of() for a range with edits on both sides (or in it).
  Passage pieces_met(std::uint64_t a, std::uint64_t b, std::vector<KeptPiece>& pieces) const;
  // Puts `cursor` on the first shift that starts past `position` (or at or past it, with
  // `inclusive` false): the shift before it is the last one that starts before.
  void seek_start(Shifts::Cursor& cursor, std::uint64_t position, bool inclusive) const;

  std::uint64_t old_length_ = 0;
  std::uint64_t new_length_ = 0;
  std::vector<MappedEdit> edits_;
  // The edits that are not substitutions: those that move or remove positions, in order of
  // their removed_start and of their old_resume.
  Shifts shifts_;
  // The substitutions, ascending.
  Substitutions substitutions_;
  // Where the last query of each kind ended: searches read on from there, so a map is read by
  // one thread at a time.
  mutable Shifts::Cursor pieces_cursor_;
  mutable Shifts::Cursor starts_cursor_;
  mutable Shifts::Cursor ends_cursor_;
  mutable Substitutions::Cursor substitutions_cursor_;
};

}  // namespace fasplice
