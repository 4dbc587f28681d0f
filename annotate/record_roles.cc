/*
 * Sorts the records that an annotation names into edited, unedited, replaced and absent from the
 * FASTA, and keeps the coordinate map of each edited one. The constructor fills the table from the
 * plan; with a feed, an entry gets its final role at its first lookup. role_of() caches the last
 * answer and notes names that cannot carry a feature, from which no_feature_message() builds its
 * text.
 */
#include "annotate/record_roles.h"

#include <algorithm>

#include "base/io/error.h"

namespace fasplice {

RecordRoles::RecordRoles(const EditPlan& plan, RecordMapFeed* feed) : plan_(plan), feed_(feed) {
  maps_.reserve(plan.edited.size());
  for (const EditedRecord& record : plan.edited) {
    maps_.push_back(record.positions ? record.positions
                                     : std::make_shared<const CoordinateMap>(record));
  }
  for (std::size_t i = 0; i < plan.input_records.size(); ++i) {
    Entry entry;
    entry.role.kind = plan.splice_repeated ? RecordRole::kReplaced : RecordRole::kUnedited;
    entry.input_record = i;
    entry.unsettled = feed != nullptr;
    // The keys view the names held by the plan, so the plan must outlive this object. Of two input
    // records with one name, the first keeps the entry.
    roles_.try_emplace(plan.input_records[i].name, entry);
  }
  // A record that the run adds holds none of the annotation's lines: they name no input record.
  for (std::size_t i = 0; i < plan.edited.size(); ++i) {
    if (plan.is_new_record(plan.edited[i])) continue;
    // The index i also fits maps_, which was filled in the same order with the added records
    // included.
    roles_[plan.edited[i].name].role = {RecordRole::kEdited, i,
                                        plan.removes(plan.edited[i].record)};
  }
}

void RecordRoles::settle(Entry& entry) const {
  // Cleared before the feed is asked, so each entry asks once. Without a map the role stays as the
  // constructor set it.
  entry.unsettled = false;
  std::shared_ptr<const CoordinateMap> map = feed_->map(entry.input_record);
  if (!map) return;
  maps_.push_back(std::move(map));
  entry.role = {RecordRole::kEdited, maps_.size() - 1, false};
}

RecordRole RecordRoles::role_of(std::string_view seqid) {
  if (seqid == last_seqid_) return last_role_;
  last_seqid_.assign(seqid);
  last_role_ = looked_up(seqid);
  // An unedited record is noted only when splice_repeated is set; otherwise only names missing
  // from the FASTA are.
  if (last_role_.kind != RecordRole::kEdited &&
      (plan_.splice_repeated || last_role_.kind == RecordRole::kNotInFasta)) {
    note_other_name(seqid);
  }
  return last_role_;
}

void RecordRoles::note_other_name(std::string_view seqid) {
  // A linear search is enough for at most kNamesListed names; the sixth different name only turns
  // on the closing "and more".
  if (std::find(names_seen_.begin(), names_seen_.end(), seqid) != names_seen_.end()) return;
  if (names_seen_.size() < kNamesListed) {
    names_seen_.emplace_back(seqid);
  } else {
    more_names_seen_ = true;
  }
}

std::string RecordRoles::no_feature_message(const std::string& path) const {
  std::string message = in_quotes(path) + " names no feature on ";
  if (plan_.splice_repeated && !plan_.edited.empty()) {
    message += "record " + in_quotes(plan_.edited.front().name) +
               ", the first record of the FASTA input; ";
  } else {
    message += "any record of the FASTA input; ";
  }
  if (names_seen_.empty()) return message + "it holds no feature line";
  message += "the records it names are ";
  for (std::size_t i = 0; i < names_seen_.size(); ++i) {
    message.append(i > 0 ? ", " : "").append(in_quotes(names_seen_[i]));
  }
  return message + (more_names_seen_ ? " and more" : "");
}

}  // namespace fasplice
