#include "annotate/added_placements.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "annotate/feature_attributes.h"
#include "annotate/feature_line.h"
#include "annotate/generated_gene.h"
#include "base/io/error.h"

namespace fasplice {
namespace {

// The gene_id and transcript_id values of the added GTF features, by insert name ("" for the one
// insert of a single edit).
using AddedIds = std::unordered_map<std::string, std::unordered_set<std::string>>;

// The inserts that hold features (by name; "" stands for the one insert of a single edit), and
// the GTF IDs of each. Features on records that no edit puts in go to the unmapped file.
void read_added_features(const AnnotationLift& lift, AnnotationFormat format, LiftOutput& out,
                         std::unordered_set<std::string>& inserts_with_features,
                         AddedIds& added_ids) {
  const EditPlan& plan = lift.plan;
  std::unordered_set<std::string_view> inserts_put_in;
  for (const EditedRecord& record : plan.edited) {
    for (const RecordEdit& edit : record.edits) {
      if (edit.has_insert()) inserts_put_in.insert(edit.insert_name);
    }
  }
  LineReader lines(*lift.added_annotation);
  TextLine line;
  while (lines.next(line) && !starts_sequences(format, line.text)) {
    if (!is_feature_line(line.text)) continue;
    if (plan.added_features_by_insert_name && !inserts_put_in.contains(first_column(line))) {
      ++out.summary.unmatched_added;
      out.append_unmapped(kNoInsert, line);
      continue;
    }
    const std::string insert(plan.added_features_by_insert_name ? first_column(line) : "");
    inserts_with_features.insert(insert);
    // The IDs of lines that parse as features: nine columns.
    if (format != AnnotationFormat::kGtf || line.tabs.count != 8) continue;
    const std::string_view attributes = line.text.substr(line.text.rfind('\t') + 1);
    for (std::string_view key : {"gene_id", "transcript_id"}) {
      const std::string_view id = attribute_value(AnnotationFormat::kGtf, attributes, key);
      if (!id.empty()) added_ids[insert].emplace(id);
    }
  }
}

std::string unmatched_added_note(const AnnotationLift& lift, const LiftOutput& out) {
  const bool one = out.summary.unmatched_added == 1;
  return std::to_string(out.summary.unmatched_added) + (one ? " feature of " : " features of ") +
         in_quotes(lift.added_annotation->path()) + (one ? " is on a record" : " are on records") +
         " that no edit puts in; written to " + in_quotes(out.unmapped_path);
}

void check_gene_name(const EditPlan& plan, const RecordEdit& edit) {
  if (usable_gene_name(edit.label)) return;
  const bool from_table = !plan.table_path.empty();
  const std::string what =
      "the gene name " + in_quotes(edit.label) + (from_table ? " in the name column" : "") +
      " cannot stand as an ID: it must be printable ASCII without spaces, quotes or any of "
      ";=,&%";
  if (from_table) throw_line_error(plan.table_path, edit.table_line, what);
  throw Error(what);
}

// The generated genes of one name, for messages: by the lines of the table of edits that name
// them, where there is one.
std::string generated_gene_owner(const EditPlan& plan, const std::string& name,
                                 std::vector<std::uint64_t> table_lines) {
  if (plan.table_path.empty()) {
    return "the gene generated over an insert, named " + in_quotes(name) + ",";
  }
  std::sort(table_lines.begin(), table_lines.end());
  std::string owner = table_lines.size() == 1 ? "the gene generated over the insert of "
                                              : "the genes generated over the inserts of ";
  owner.append(in_quotes(plan.table_path)).append(table_lines.size() == 1 ? " line " : " lines ");
  for (std::size_t i = 0; i < std::min(table_lines.size(), kNamesListed); ++i) {
    if (i > 0) owner.append(i + 1 == table_lines.size() ? " and " : ", ");
    owner.append(std::to_string(table_lines[i]));
  }
  if (table_lines.size() > kNamesListed) owner.append(" and more");
  return owner.append(", named ").append(in_quotes(name)).append(",");
}

// The IDs that the generated genes (by name, with the table lines of each copy) and the copies
// of added features (by insert, with the number of copies of each) write.
void reserve_written_ids(
    const AnnotationLift& lift,
    const std::unordered_map<std::string, std::vector<std::uint64_t>>& gene_lines,
    const AddedIds& added_ids, std::unordered_map<std::string, std::size_t>& copies,
    ReservedNames& reserved) {
  for (const auto& [name, lines] : gene_lines) {
    const std::string owner = generated_gene_owner(lift.plan, name, lines);
    for (std::size_t copy = 1; copy <= lines.size(); ++copy) {
      GeneratedGene gene;
      gene.name = name;
      const std::string suffix = copy_suffix(copy);
      gene.id_suffix = suffix;
      reserved.reserve(name, gene.gene_id(), owner);
      reserved.reserve(name, gene.transcript_id(), owner);
    }
    reserved.reserve(name, name, owner);
  }
  for (const auto& [insert, ids] : added_ids) {
    const std::string owner = "the added features of insert " + in_quotes(insert) + " in " +
                              in_quotes(lift.added_annotation->path());
    for (const std::string& id : ids) {
      for (std::size_t copy = 1; copy <= copies[insert]; ++copy) {
        reserved.reserve(id, id + copy_suffix(copy), owner);
      }
    }
  }
}

// Old start, from 0, of a feature line (by its tabs), or false where the line does not give one.
bool start_of_line(AnnotationFormat format, const TextLine& line, std::uint64_t& start) {
  const std::size_t column = format == AnnotationFormat::kBed ? 1 : 3;
  static_assert(LineTabs::kKept > 3);
  if (line.tabs.count < column) return false;
  const std::size_t begin = line.tabs.at[column - 1] + 1;
  const std::size_t end = line.tabs.count > column ? line.tabs.at[column] : line.text.size();
  if (!parse_position(line.text.substr(begin, end - begin), start)) return false;
  if (format == AnnotationFormat::kBed) return true;
  return start-- > 0;
}

}  // namespace

std::string copy_suffix(std::size_t copy) {
  std::string suffix;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "_" + std::to_string(...).
  if (copy > 1) suffix.append("_").append(std::to_string(copy));
  return suffix;
}

std::vector<Placement> plan_placements(const AnnotationLift& lift, AnnotationFormat format,
                                       ReservedNames& reserved, LiftOutput& out) {
  const EditPlan& plan = lift.plan;
  std::unordered_set<std::string> inserts_with_features;
  AddedIds added_ids;
  if (lift.added_annotation != nullptr) {
    read_added_features(lift, format, out, inserts_with_features, added_ids);
  }
  if (out.summary.unmatched_added > 0) {
    out.summary.notes.push_back(unmatched_added_note(lift, out));
  }
  std::vector<Placement> placements;
  std::unordered_map<std::string, std::size_t> copies;                     // by insert name
  std::unordered_map<std::string, std::vector<std::uint64_t>> gene_lines;  // by gene name
  for (std::size_t edited = 0; edited < plan.edited.size(); ++edited) {
    const std::vector<RecordEdit>& edits = plan.edited[edited].edits;
    for (std::size_t edit = 0; edit < edits.size(); ++edit) {
      const RecordEdit& put_in = edits[edit];
      const std::string insert = plan.added_features_by_insert_name ? put_in.insert_name : "";
      const bool has_features = put_in.has_insert() && inserts_with_features.contains(insert);
      if (!has_features && put_in.has_insert() && put_in.insert_length > 0 &&
          !put_in.label.empty()) {
        check_gene_name(plan, put_in);
        placements.push_back({edited, edit, kAtTheEnd, true});
        gene_lines[put_in.label].push_back(put_in.table_line);
      } else if (plan.added_features_by_insert_name
                     ? has_features
                     : put_in.has_insert() && lift.added_annotation != nullptr) {
        placements.push_back({edited, edit, kAtTheEnd, false});
        ++copies[insert];
      }
    }
  }
  if (lift.annotation != nullptr) {
    reserve_written_ids(lift, gene_lines, added_ids, copies, reserved);
  }
  return placements;
}

void find_placement_lines(const EditedLines& lines, const EditPlan& plan,
                          std::vector<Placement>& placements) {
  // Edits of one record come in the order of their cuts, so the ones still without a line are
  // those past every start seen. The placements of plan.edited[r] are
  // [first_of_record[r], first_of_record[r + 1]).
  std::vector<std::size_t> first_of_record(plan.edited.size() + 1, 0);
  for (const Placement& placement : placements) ++first_of_record[placement.edited + 1];
  std::partial_sum(first_of_record.begin(), first_of_record.end(), first_of_record.begin());
  std::vector<std::size_t> next_of_record(first_of_record.begin(), first_of_record.end() - 1);
  std::vector<std::uint64_t> last_line_of_record(plan.edited.size(), 0);
  std::size_t unplaced = placements.size();
  if (unplaced > 0) {
    lines.for_each([&](const TextLine& line, const std::string&, std::size_t edited) {
      std::size_t& next = next_of_record[edited];
      const std::size_t end = first_of_record[edited + 1];
      std::uint64_t start = 0;
      if (next < end && start_of_line(lines.format(), line, start)) {
        const std::vector<RecordEdit>& edits = plan.edited[edited].edits;
        for (; next < end && edits[placements[next].edit].cut_start <= start; ++next) {
          placements[next].line = line.number;
          --unplaced;
        }
      }
      last_line_of_record[edited] = line.number;
      return unplaced > 0;
    });
  }
  for (std::size_t edited = 0; edited < plan.edited.size(); ++edited) {
    for (std::size_t i = next_of_record[edited]; i < first_of_record[edited + 1]; ++i) {
      if (last_line_of_record[edited] > 0) placements[i].line = last_line_of_record[edited] + 1;
    }
  }
  std::stable_sort(placements.begin(), placements.end(),
                   [](const Placement& x, const Placement& y) { return x.line < y.line; });
}

}  // namespace fasplice
