#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "edit/coordinate_map.h"
#include "edit/edit_plan.h"
#include "edit/record_map_feed.h"

namespace fasplice {

// Record names listed when the annotation names none of the records it should, and table lines
// listed for the generated genes of one name.
inline constexpr std::size_t kNamesListed = 5;

// What a record of the annotation is to the plan.
struct RecordRole {
  enum Kind { kEdited, kUnedited, kReplaced, kNotInFasta } kind = kNotInFasta;
  // For kEdited: which map (see RecordRoles::map), the index into plan.edited where the plan
  // holds the edited records; and whether the run removes the record.
  std::size_t edited = 0;
  bool removed = false;
};

// Which FASTA record each record of the annotation is, and how the edits of an edited one move
// its positions (a CoordinateMap per record of plan.edited, or, with a feed, per record that the
// feed hands a map for). The writing pass asks by role_of(), which remembers the names of records
// that no feature may stand on, for no_feature_message().
class RecordRoles {
 public:
  // With `feed`, the plan holds no edited records: the role of an input record is settled when it
  // is first looked up, once the feed has it written. Looking up is then for one thread.
  explicit RecordRoles(const EditPlan& plan, RecordMapFeed* feed = nullptr);

  RecordRole looked_up(std::string_view seqid) const {
    const auto found = roles_.find(seqid);
    if (found == roles_.end()) return RecordRole{};
    if (found->second.unsettled) settle(found->second);
    return found->second.role;
  }
  // The role of a record that the annotation names, its name noted for messages.
  RecordRole role_of(std::string_view seqid);
  // The record of the last role_of().
  const std::string& last_seqid() const { return last_seqid_; }

  const CoordinateMap& map(std::size_t edited) const { return *maps_[edited]; }

  // Why an annotation at `path` without a feature on any record it should name is refused.
  std::string no_feature_message(const std::string& path) const;

 private:
  struct Entry {
    RecordRole role;
    std::size_t input_record = 0;
    bool unsettled = false;  // waits for the feed
  };
  // Takes the entry's role from the feed's map of its record.
  void settle(Entry& entry) const;
  void note_other_name(std::string_view seqid);

  const EditPlan& plan_;
  RecordMapFeed* const feed_;
  // One per plan_.edited: its own, or one built from its edits; with a feed, those it handed
  // over, in the order they were looked up.
  mutable std::vector<std::shared_ptr<const CoordinateMap>> maps_;
  mutable std::unordered_map<std::string_view, Entry> roles_;
  std::string last_seqid_ = "\t";  // no first column holds a tab: nothing cached yet
  RecordRole last_role_;
  std::vector<std::string> names_seen_;
  bool more_names_seen_ = false;
};

}  // namespace fasplice
