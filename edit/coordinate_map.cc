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
    substitutions_.emplace_back(mapped.removed_start, mapped.removed_end);
  } else {
    shifts_.push_back(mapped);
  }
}

bool CoordinateMap::substituted(std::uint64_t a, std::uint64_t b) const {
  if (substitutions_.empty() || b <= substitutions_.front().first) return false;
  // The first substitution that ends past a.
  const auto found = std::partition_point(
      substitutions_.begin(), substitutions_.end(),
      [&](const std::pair<std::uint64_t, std::uint64_t>& range) { return range.second <= a; });
  return found != substitutions_.end() && found->first < b;
}

std::size_t CoordinateMap::shifts_starting_before(std::uint64_t position, bool inclusive,
                                                  std::size_t guess) const {
  const auto starts_before = [&](const MappedEdit& edit) {
    return inclusive ? edit.removed_start <= position : edit.removed_start < position;
  };
  const auto begin = shifts_.begin();
  if (guess > 0 && !starts_before(shifts_[guess - 1])) {
    return static_cast<std::size_t>(std::partition_point(begin, begin + guess - 1, starts_before) -
                                    begin);
  }
  // Mostly the guess or an edit or two past it: looked at before a search.
  constexpr std::size_t kSteps = 2;
  std::size_t past = guess;
  for (; past < shifts_.size() && past - guess < kSteps; ++past) {
    if (!starts_before(shifts_[past])) return past;
  }
  return static_cast<std::size_t>(std::partition_point(begin + static_cast<std::ptrdiff_t>(past),
                                                       shifts_.end(), starts_before) -
                                  begin);
}

Passage CoordinateMap::pieces_met(std::uint64_t a, std::uint64_t b,
                                  std::vector<KeptPiece>& pieces) const {
  // Ranges come mostly in the order of their starts: the search starts where the last one ended.
  std::size_t first = shifts_starting_before(a, true, recent_);
  recent_ = first;
  const std::size_t last = shifts_starting_before(b, false, first);
  // Edits that start at or before a lie before the range, unless they remove residues from a on.
  while (first > 0 && shifts_[first - 1].old_resume > a) --first;
  if (first >= last) {  // every edit that starts before b lies before a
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
    const MappedEdit& edit = shifts_[i];
    if (edit.removed_start > from) {
      pieces.push_back({from, edit.removed_start, from - old_at + new_at});
    }
    old_at = edit.old_resume;
    new_at = edit.new_resume;
    from = std::max(from, old_at);
  }
  if (b > from) pieces.push_back({from, b, from - old_at + new_at});
  return Passage::kMet;
}

std::uint64_t CoordinateMap::start_of(std::uint64_t position) const {
  for (;;) {
    const std::size_t before = shifts_starting_before(position, true, 0);
    if (before == 0) return position;
    const MappedEdit& edit = shifts_[before - 1];
    if (position >= edit.old_resume) return position - edit.old_resume + edit.new_resume;
    position = edit.old_resume;  // within removed residues
  }
}

std::uint64_t CoordinateMap::end_of(std::uint64_t position) const {
  for (;;) {
    const std::size_t before = shifts_starting_before(position, false, 0);
    if (before == 0) return position;
    const MappedEdit& edit = shifts_[before - 1];
    if (position > edit.old_resume) return position - edit.old_resume + edit.new_resume;
    position = edit.removed_start;  // within removed residues, or at their end
  }
}

}  // namespace fasplice
