#include "edit/coordinate_map.h"

#include <algorithm>

#include "edit/new_layout.h"

namespace fasplice {

CoordinateMap::CoordinateMap(const EditedRecord& record) : old_length_(record.old_length) {
  edits_.reserve(record.edits.size());
  // Where the old record resumes after the edits so far.
  std::uint64_t old_at = 0;
  for (const NewStretch& stretch : new_layout(record)) {
    if (stretch.kept()) continue;
    const RecordEdit& edit = record.edits[stretch.edit];
    const std::uint64_t start = edit.cut_start;
    MappedEdit mapped;
    mapped.removed_start = start;
    mapped.removed_end = std::max(start, edit.cut_end);
    // Residues that stand twice map to their first copy: their second is put in with the insert.
    mapped.inserted_length = edit.insert_length + (start - std::min(start, edit.cut_end));
    mapped.new_start = stretch.new_start;
    old_at = std::max(old_at, mapped.removed_end);
    mapped.old_resume = old_at;
    mapped.new_resume = mapped.new_start + mapped.inserted_length;
    edits_.push_back(mapped);
    file(mapped);
  }
  new_length_ = edits_.empty()
                    ? old_length_
                    : edits_.back().new_resume + (old_length_ - edits_.back().old_resume);
}

void CoordinateMap::add(std::uint64_t cut_start, std::uint64_t cut_end,
                        std::uint64_t insert_length) {
  // Every edit so far lies before cut_start: the new record holds the residue there at
  // cut_start + new_length_ - old_length_, and all of [cut_start, cut_end) still.
  MappedEdit mapped;
  mapped.removed_start = cut_start;
  mapped.removed_end = cut_end;
  mapped.inserted_length = insert_length;
  mapped.new_start = cut_start + new_length_ - old_length_;
  mapped.old_resume = cut_end;
  mapped.new_resume = mapped.new_start + insert_length;
  file(mapped);
  new_length_ = new_length_ + insert_length - (cut_end - cut_start);
}

void CoordinateMap::file(const MappedEdit& mapped) {
  if (mapped.substitution()) {
    substitutions_.push_back({mapped.removed_start, mapped.removed_end});
  } else {
    shifts_.push_back({mapped.removed_start, mapped.old_resume, mapped.new_resume});
  }
  pieces_cursor_ = starts_cursor_ = ends_cursor_ = {};
  substitutions_cursor_ = {};
}

void CoordinateMap::ShiftCoding::encode(const Shift& before, const Shift& shift,
                                        std::uint64_t* numbers) {
  // Differences wrap around: exact for any values, small for edits in order.
  numbers[0] = shift.removed_start - before.old_resume;
  numbers[1] = shift.old_resume - std::max(shift.removed_start, before.old_resume);
  numbers[2] =
      zigzag((shift.new_resume - shift.old_resume) - (before.new_resume - before.old_resume));
}

CoordinateMap::Shift CoordinateMap::ShiftCoding::decode(const Shift& before,
                                                        const std::uint64_t* numbers) {
  Shift shift;
  shift.removed_start = before.old_resume + numbers[0];
  shift.old_resume = std::max(shift.removed_start, before.old_resume) + numbers[1];
  shift.new_resume =
      shift.old_resume + (before.new_resume - before.old_resume) + unzigzag(numbers[2]);
  return shift;
}

void CoordinateMap::SubstitutionCoding::encode(const Substitution& before,
                                               const Substitution& substitution,
                                               std::uint64_t* numbers) {
  numbers[0] = substitution.start - before.end;
  numbers[1] = substitution.end - substitution.start;
}

CoordinateMap::Substitution CoordinateMap::SubstitutionCoding::decode(
    const Substitution& before, const std::uint64_t* numbers) {
  const std::uint64_t start = before.end + numbers[0];
  return {start, start + numbers[1]};
}

bool CoordinateMap::substituted(std::uint64_t a, std::uint64_t b) const {
  if (substitutions_.empty() || b <= substitutions_.front().start) return false;
  // The first substitution that ends past a.
  Substitutions::Cursor& found = substitutions_cursor_;
  substitutions_.seek(found, [&](const Substitution& range) { return range.end <= a; });
  return found.index < substitutions_.size() && found.at.start < b;
}

void CoordinateMap::seek_start(Shifts::Cursor& cursor, std::uint64_t position,
                               bool inclusive) const {
  shifts_.seek(cursor, [&](const Shift& shift) {
    return inclusive ? shift.removed_start <= position : shift.removed_start < position;
  });
}

Passage CoordinateMap::pieces_met(std::uint64_t a, std::uint64_t b,
                                  std::vector<KeptPiece>& pieces) const {
  // The first shift that leaves residues from a on: shifts resume in order, so every one before
  // it lies before the range. Ranges come mostly in the order of their starts: the search starts
  // where the last one ended.
  shifts_.seek(pieces_cursor_, [&](const Shift& shift) { return shift.old_resume <= a; });
  Shifts::Cursor edit = pieces_cursor_;
  if (edit.index == shifts_.size() || edit.at.removed_start >= b) {
    // No shift meets the range: the last one that starts before b moves it. That is the one
    // before the first found unless insertions at a == b stand between them.
    if (edit.index > 0 && edit.before.removed_start >= b) seek_start(edit, b, false);
    if (edit.index == 0) {
      pieces.push_back({a, b, a});
      return Passage::kBefore;
    }
    pieces.push_back({a, b, a - edit.before.old_resume + edit.before.new_resume});
    return Passage::kMoved;
  }
  std::uint64_t old_at = edit.before.old_resume;
  std::uint64_t new_at = edit.before.new_resume;
  std::uint64_t from = a;
  for (; edit.index < shifts_.size() && edit.at.removed_start < b; shifts_.step(edit)) {
    if (edit.at.removed_start > from) {
      pieces.push_back({from, edit.at.removed_start, from - old_at + new_at});
    }
    old_at = edit.at.old_resume;
    new_at = edit.at.new_resume;
    from = std::max(from, old_at);
  }
  if (b > from) pieces.push_back({from, b, from - old_at + new_at});
  return Passage::kMet;
}

std::uint64_t CoordinateMap::start_of(std::uint64_t position) const {
  for (;;) {
    seek_start(starts_cursor_, position, true);
    if (starts_cursor_.index == 0) return position;
    const Shift& edit = starts_cursor_.before;
    if (position >= edit.old_resume) return position - edit.old_resume + edit.new_resume;
    position = edit.old_resume;  // within removed residues
  }
}

std::uint64_t CoordinateMap::end_of(std::uint64_t position) const {
  for (;;) {
    seek_start(ends_cursor_, position, false);
    if (ends_cursor_.index == 0) return position;
    const Shift& edit = ends_cursor_.before;
    if (position > edit.old_resume) return position - edit.old_resume + edit.new_resume;
    position = edit.removed_start;  // within removed residues, or at their end
  }
}

}  // namespace fasplice
