/*
 * Builds the plan of an edit run from the ways a user can ask for one: a splice of the first or a
 * named record, a new record, or a table of edits. The functions that build a plan first make sure
 * the features file holds a record, then list the input records, resolve names through
 * RecordNames, and fill in edits with their cuts and inserts. Table edits are also ordered and
 * checked for overlaps. In the end pieces_of turns an edited record into the stretches of sequence
 * that make up its new content.
 */
#include "splice/splice.h"

#include <algorithm>
#include <unordered_map>

#include "base/io/error.h"
#include "edit/new_layout.h"

namespace fasplice {
namespace {

// Record names listed when a name is not found.
constexpr std::size_t kNamesListed = 5;

// Must run before anything reads record 0, as first_insert and require_unique_first_name do
// without a check of their own.
void require_a_record(const IndexedFasta& fasta) {
  if (fasta.record_count() == 0) throw Error(in_quotes(fasta.path()) + " holds no FASTA record");
}

std::vector<InputRecord> input_records_of(const IndexedFasta& features) {
  std::vector<InputRecord> records;
  records.reserve(features.record_count());
  for (std::size_t i = 0; i < features.record_count(); ++i) {
    records.push_back({features.record(i).fai.name, features.residue_count(i)});
  }
  return records;
}

// Header lines longer than this are cut short in messages.
constexpr std::size_t kHeaderShown = 60;

std::string header_shown(const RecordLayout& record) {
  return numbered_line(record.header_line) + " " +
         in_quotes(">" + record.header_text, kHeaderShown);
}

// Looks records up by name. Repeated names are accepted when the map is built and refused only
// when find asks for one, so a file with duplicates can still be edited at its other records. It
// keeps a reference to the file, which must outlive it.
class RecordNames {
 public:
  explicit RecordNames(const IndexedFasta& fasta) : fasta_(fasta) {
    for (std::size_t i = 0; i < fasta.record_count(); ++i) {
      const auto [at, added] = by_name_.try_emplace(fasta.record(i).fai.name, Records{i, 0, 1});
      // The count is 1 only when the second record of a name arrives, so `second` is set once and
      // later repeats just raise the count. Until then its 0 means nothing.
      if (!added && at->second.count++ == 1) at->second.second = i;
    }
  }
  bool holds(const std::string& name) const { return by_name_.contains(name); }
  std::string path() const { return in_quotes(fasta_.path()); }
  // The index of the one record of that name. Throws `what` + the names the file holds where
  // none has it, and `what` + the first two header lines where several have it.
  std::size_t find(const std::string& name, const std::string& what) const {
    // A name shared by several records is an error rather than a choice of the first, since the
    // caller could not tell which one was edited.
    const auto found = by_name_.find(name);
    if (found != by_name_.end() && found->second.count == 1) return found->second.first;
    if (found != by_name_.end()) {
      const Records& records = found->second;
      std::string message = what + ": " + in_quotes(fasta_.path()) + " holds " +
                            std::to_string(records.count) + " records named " + in_quotes(name) +
                            " (" + header_shown(fasta_.record(records.first)) + ", " +
                            header_shown(fasta_.record(records.second));
      if (records.count > 2) message += " and " + std::to_string(records.count - 2) + " more";
      throw Error(message + ")");
    }
    std::string message =
        what + ": " + in_quotes(fasta_.path()) + " holds no record " + in_quotes(name) + "; ";
    message += fasta_.record_count() == 1 ? "its record is " : "its records are ";
    // Lists at most kNamesListed names; a file with more gets "and more" at the end of the
    // message.
    for (std::size_t i = 0; i < std::min(kNamesListed, fasta_.record_count()); ++i) {
      message.append(i > 0 ? ", " : "").append(in_quotes(fasta_.record(i).fai.name));
    }
    throw Error(fasta_.record_count() > kNamesListed ? message + " and more" : message);
  }

 private:
  // The records of one name: the first, the second where there is one, and how many.
  struct Records {
    std::size_t first;
    std::size_t second;
    std::size_t count;
  };

  const IndexedFasta& fasta_;
  std::unordered_map<std::string, Records> by_name_;
};

// The first record of `ist` as an insert, reverse-complemented where asked, named `label`.
RecordEdit first_insert(const IndexedFasta& ist, bool reverse_complement,
                        const std::string& label) {
  // The cut positions are left untouched: single_edit sets them, while a new record has nothing to
  // cut.
  RecordEdit edit;
  edit.insert_length = ist.residue_count(0);
  edit.insert_record = 0;
  edit.insert_name = ist.record(0).fai.name;
  edit.reverse_complement = reverse_complement;
  edit.label = label;
  return edit;
}

// One edit of record `record`, with the first record of `ist` as its insert.
EditPlan single_edit(IndexedFasta& features, IndexedFasta& ist, std::size_t record,
                     std::int64_t start, std::int64_t end, bool reverse_complement,
                     const std::string& label) {
  EditPlan plan;
  plan.input_records = input_records_of(features);
  EditedRecord edited{
      record, plan.input_records[record].name, plan.input_records[record].length, {}};
  RecordEdit edit = first_insert(ist, reverse_complement, label);
  // Both positions are clamped to the record, not refused, and nothing here puts them in order:
  // the start may resolve to a place past the end.
  edit.cut_start = resolve_position(start, edited.old_length);
  edit.cut_end = resolve_position(end, edited.old_length);
  edited.edits.push_back(std::move(edit));
  plan.edited.push_back(std::move(edited));
  return plan;
}

// Throws Error, `what` first, where `name` cannot name a new record: the first word of its header
// must be all of it, and the input must hold no record of that name.
void check_new_name(const RecordNames& records, const std::string& name, const std::string& what) {
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
  // negative there and count as control characters.
  const bool one_word = !name.empty() && std::ranges::none_of(name, [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
  });
  if (!one_word) {
    throw Error(what + ": a record's name must be one word, without spaces or control characters");
  }
  if (records.holds(name)) {
    throw Error(what + ": " + records.path() + " already holds a record of that name");
  }
}

std::string line_name(const RecordEdit& edit) {
  std::string name = numbered_line(edit.table_line);
  if (!edit.label.empty()) name += " (" + in_quotes(edit.label) + ")";
  return name;
}

// The message for two edits of `record` that overlap: named by their table lines, or by their
// files where a variant is one of them.
std::string overlap_message(const EditPlan& plan, const EditedRecord& record,
                            const RecordEdit& first, const RecordEdit& second) {
  // Edits of a table share one file, so its path stands once in front. As soon as one edit has an
  // allele, the two may come from different files, and each is named by its own source instead.
  const bool variant = first.has_allele() || second.has_allele();
  const auto name = [&](const RecordEdit& edit) {
    if (!variant) return line_name(edit);
    std::string source = plan.source_of(edit);
    if (!edit.label.empty()) source += " (" + in_quotes(edit.label) + ")";
    return source;
  };
  return (variant ? "" : in_quotes(plan.table_path) + ": ") + "the edits of " + name(first) +
         " and " + name(second) + " overlap on record " + in_quotes(record.name) + " (" +
         std::to_string(first.cut_start) + "-" + std::to_string(first.cut_end) + " and " +
         std::to_string(second.cut_start) + "-" + std::to_string(second.cut_end) + ")";
}

}  // namespace

// Sorts the edits of one record by start and throws if two overlap. The sort is stable, so
// insertions at the same position keep the order in which they were given.
void order_and_check(EditedRecord& record, const EditPlan& plan) {
  std::stable_sort(
      record.edits.begin(), record.edits.end(),
      [](const RecordEdit& a, const RecordEdit& b) { return a.cut_start < b.cut_start; });
  // The edits before are known to agree: at most one of them can hold the next one's start, and
  // it is the one that reaches furthest.
  const RecordEdit* furthest = nullptr;
  for (const RecordEdit& edit : record.edits) {
    // Edits that only touch are allowed: 10-20 and then 20-25 pass. An insertion at 10 beside the
    // cut 10-20 passes too, as it lies at the cut's edge, but one at 15 falls inside it and is
    // refused. Two nonempty cuts with the same start always overlap.
    if (furthest != nullptr && edit.cut_start < furthest->cut_end &&
        (edit.cut_start > furthest->cut_start || edit.cut_end > edit.cut_start)) {
      throw Error(overlap_message(plan, record, *furthest, edit));
    }
    // Keeps the edit that reaches furthest, not the latest one: after 10-20 an insertion at 10
    // must not hide the cut from the edits that follow.
    if (furthest == nullptr || edit.cut_end > furthest->cut_end) furthest = &edit;
  }
}

// The plan lists the input records and holds no edits.
EditPlan unedited_plan(const IndexedFasta& features) {
  require_a_record(features);
  EditPlan plan;
  plan.input_records = input_records_of(features);
  return plan;
}

// Negative positions count back from the end and results are clamped to [0, residue_count]: with
// 10 residues, -3 gives 7, -12 gives 0 and 15 gives 10.
std::uint64_t resolve_position(std::int64_t position, std::uint64_t residue_count) {
  if (position < 0) {
    // -position without overflow, for INT64_MIN too.
    std::uint64_t back = 0 - static_cast<std::uint64_t>(position);
    return back >= residue_count ? 0 : residue_count - back;
  }
  return std::min(static_cast<std::uint64_t>(position), residue_count);
}

// The flag is all that sets this plan apart from the one splice_named_record makes for record 0:
// with it, the edited residues of the first record go to each record, as repeated_splice_note
// tells the user.
EditPlan splice_first_records(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                              std::int64_t end, bool reverse_complement, const std::string& label) {
  require_a_record(features);
  require_a_record(ist);
  EditPlan plan = single_edit(features, ist, 0, start, end, reverse_complement, label);
  plan.splice_repeated = true;
  return plan;
}

void require_unique_first_name(const IndexedFasta& features, const std::string& what) {
  require_a_record(features);
  // Called only for its exception: the index it returns would be 0 whenever the name is unique.
  RecordNames(features).find(features.record(0).fai.name, what);
}

// The record count is only reported, not tested, so the caller decides when the note applies.
std::string repeated_splice_note(const IndexedFasta& features) {
  return in_quotes(features.path()) + " holds " + std::to_string(features.record_count()) +
         " records; each is written with the first record's edited residues (use --record NAME "
         "to edit one record, --batch TABLE for many)";
}

// Builds the whole name map for a single lookup; for many names, one RecordNames kept across the
// lookups does the work once, as in splice_by_table.
std::size_t find_named_record(const IndexedFasta& features, const std::string& name,
                              const std::string& what) {
  return RecordNames(features).find(name, what);
}

EditPlan splice_named_record(IndexedFasta& features, IndexedFasta& ist,
                             const std::string& record_name, std::int64_t start, std::int64_t end,
                             bool reverse_complement, const std::string& label) {
  require_a_record(features);
  require_a_record(ist);
  const std::size_t record =
      RecordNames(features).find(record_name, "cannot edit record " + in_quotes(record_name));
  return single_edit(features, ist, record, start, end, reverse_complement, label);
}

EditPlan splice_new_record(IndexedFasta& features, IndexedFasta& ist, const std::string& name,
                           bool reverse_complement, const std::string& label) {
  require_a_record(features);
  require_a_record(ist);
  // The name comes from the caller, not from the insert's header, and is checked before any plan
  // is built.
  check_new_name(RecordNames(features), name, "cannot add record " + in_quotes(name));
  EditPlan plan;
  plan.input_records = input_records_of(features);
  plan.add_record(name, first_insert(ist, reverse_complement, label));
  return plan;
}

// Sorts each row into one of three kinds: a whole record with an insert adds a record, a whole
// record without one removes it, and the others edit a range. Additions and removals are collected
// apart and put into the plan after the last row, once conflicts between rows have been checked.
// Unlike the other splices it does not require a record in `ist`, as rows may go without an
// insert.
EditPlan splice_by_table(IndexedFasta& features, IndexedFasta& ist,
                         const std::vector<TableEdit>& table, const std::string& table_path) {
  require_a_record(features);
  EditPlan plan;
  plan.input_records = input_records_of(features);
  plan.added_features_by_insert_name = true;
  plan.table_path = table_path;
  const RecordNames records(features);
  const RecordNames inserts(ist);
  constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  // For each input record, its place in plan.edited. Rows for records 4, 1 and 4 give record 4
  // place 0 and record 1 place 1, and the third row joins place 0.
  std::vector<std::size_t> slot(features.record_count(), kNoSlot);
  // The line that removes each record (0 for none), and the lines that add records, by name.
  std::vector<std::uint64_t> removed_by(features.record_count(), 0);
  std::unordered_map<std::string, std::uint64_t> added_by;
  std::vector<std::pair<std::string, RecordEdit>> added;
  for (const TableEdit& row : table) {
    const std::string where = file_line(table_path, row.line);
    RecordEdit edit;
    // A row without an insert leaves the insert fields at their defaults, and has_insert() tells
    // the two apart below.
    if (!row.insert.empty()) {
      edit.insert_record = inserts.find(row.insert, where);
      edit.insert_name = row.insert;
      edit.insert_length = ist.residue_count(edit.insert_record);
    }
    edit.reverse_complement = row.minus_strand;
    edit.label = row.label;
    edit.table_line = row.line;
    if (row.whole_record && edit.has_insert()) {
      const std::string what = where + ": cannot add record " + in_quotes(row.record);
      // The name is checked against the input as it stands, so a table cannot remove a record and
      // add another under the same name.
      check_new_name(records, row.record, what);
      // try_emplace keeps the line that added the name first, which the message then cites.
      if (const auto [at, first] = added_by.try_emplace(row.record, row.line); !first) {
        throw Error(what + ": line " + std::to_string(at->second) + " adds it too");
      }
      added.emplace_back(row.record, std::move(edit));
      continue;
    }
    // Looked up only now, since the name of an added record is not in the input and would be
    // refused here.
    const std::size_t record = records.find(row.record, where);
    if (row.whole_record) {
      if (removed_by[record] != 0) {
        throw Error(where + ": record " + in_quotes(row.record) + " is removed by line " +
                    std::to_string(removed_by[record]) + " already");
      }
      // Only the line number is kept. As 0 stands for no removal, table lines must be numbered
      // from 1.
      removed_by[record] = row.line;
      continue;
    }
    const std::uint64_t length = plan.input_records[record].length;
    // A table's end past the record is an error, where resolve_position would clamp it.
    if (row.end > length) {
      throw Error(where + ": the end (" + std::to_string(row.end) +
                  ") lies past the end of record " + in_quotes(row.record) + " (" +
                  std::to_string(length) + " residues)");
    }
    edit.cut_start = row.start;
    edit.cut_end = row.end;
    if (slot[record] == kNoSlot) {
      slot[record] = plan.edited.size();
      plan.edited.push_back({record, row.record, length, {}});
    }
    plan.edited[slot[record]].edits.push_back(std::move(edit));
  }
  // Puts the edited records in input order. The places in `slot` no longer hold after this. No
  // record appears twice, so an unstable sort is enough.
  std::sort(plan.edited.begin(), plan.edited.end(),
            [](const EditedRecord& a, const EditedRecord& b) { return a.record < b.record; });
  for (EditedRecord& record : plan.edited) {
    // Tested after all rows are read, because the removal may stand before or after the edits in
    // the table. The edits are not sorted yet, so front() is the record's first edit in table
    // order.
    if (removed_by[record.record] != 0) {
      throw Error(file_line(table_path, removed_by[record.record]) + ": record " +
                  in_quotes(record.name) + " is removed, but " + line_name(record.edits.front()) +
                  " edits it");
    }
    order_and_check(record, plan);
  }
  // Removals enter the plan in record order, whatever their order in the table; the additions
  // after them keep table order.
  for (std::size_t record = 0; record < removed_by.size(); ++record) {
    if (removed_by[record] != 0) plan.remove_record(record, removed_by[record]);
  }
  for (auto& [name, edit] : added) plan.add_record(name, std::move(edit));
  return plan;
}

// Follows the new layout from start to end and gives one piece per stretch that has residues.
// Pieces point to `features` and `ist`, so both files must outlive them.
std::vector<SequencePiece> pieces_of(const EditedRecord& record, IndexedFasta& features,
                                     IndexedFasta& ist, std::string_view alleles) {
  std::vector<SequencePiece> pieces;
  for (const NewStretch& stretch : new_layout(record)) {
    // A kept stretch is read from the old record as it is; stretch.edit is used only for the
    // others.
    if (stretch.kept()) {
      pieces.push_back({&features, record.record, stretch.old_start, stretch.old_end, false});
      continue;
    }
    const RecordEdit& edit = record.edits[stretch.edit];
    // An allele's residues come from `alleles` at the edit's own offset, not from the insert file,
    // so this case is tested first.
    if (edit.has_allele()) {
      pieces.push_back({.held = alleles.substr(edit.allele_offset, edit.insert_length)});
    } else if (edit.has_insert() && edit.insert_length > 0) {
      pieces.push_back({&ist, edit.insert_record, 0, edit.insert_length, edit.reverse_complement});
    }
  }
  return pieces;
}

}  // namespace fasplice
