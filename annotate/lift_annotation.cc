#include "annotate/lift_annotation.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "annotate/bed_lift.h"
#include "annotate/feature_attributes.h"
#include "annotate/feature_line.h"
#include "annotate/generated_gene.h"
#include "annotate/gff_lift.h"
#include "annotate/gtf_integrity.h"
#include "annotate/partial_drop.h"
#include "annotate/reserved_names.h"
#include "annotate/sorted_output.h"
#include "base/io/error.h"
#include "base/io/output_buffer.h"
#include "base/text/line_reader.h"
#include "edit/coordinate_map.h"

namespace fasplice {
namespace {

// The lifted and unmapped outputs measured fastest through buffers of 256 KiB.
constexpr std::size_t kOutputBufferBytes = std::size_t{256} << 10;

constexpr std::string_view kDeleted = "#Deleted in new\n";
constexpr std::string_view kPartlyDeleted = "#Partially deleted in new\n";
constexpr std::string_view kOtherRecord = "#Record replaced in new by the spliced sequence\n";
constexpr std::string_view kNotInFasta = "#Record not in the FASTA input\n";
constexpr std::string_view kNoInsert = "#Added, on a record that no edit puts in\n";
// Record names listed when the annotation names none of the records it should.
constexpr std::size_t kNamesListed = 5;
// Feature lines read for the attribute names of the biotype before the default is taken.
constexpr int kLinesForBiotypeNaming = 1000;
// Line number of a placement that goes after every line.
constexpr std::uint64_t kAtTheEnd = static_cast<std::uint64_t>(-1);

// A line's first column, by the tabs its reader found: its bytes are not read again.
std::string_view first_column(const TextLine& line) {
  return line.tabs.count == 0 ? line.text : line.text.substr(0, line.tabs.at[0]);
}

// GFF3's "##FASTA" line, or a header line that starts the sequences without one.
bool starts_sequences(AnnotationFormat format, std::string_view text) {
  return format == AnnotationFormat::kGff3 &&
         (text.starts_with("##FASTA") || text.starts_with('>'));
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

// What a record of the annotation is to the plan.
struct RecordRole {
  enum Kind { kEdited, kUnedited, kReplaced, kNotInFasta } kind = kNotInFasta;
  std::size_t edited = 0;  // index into plan.edited, for kEdited
};

// One copy of the added features, or the gene generated for an insert without any: with edit
// `edit` of plan.edited[edited], before line `line`.
struct Placement {
  std::size_t edited = 0;
  std::size_t edit = 0;
  std::uint64_t line = kAtTheEnd;
  bool generated = false;
};

// The gene_id and transcript_id values of the added GTF features, by insert name ("" for the one
// insert of a single edit).
using AddedIds = std::unordered_map<std::string, std::unordered_set<std::string>>;

class AnnotationLifter {
 public:
  AnnotationLifter(const AnnotationLift& lift, AnnotationFormat format, ReplacingFile& lifted,
                   ReplacingFile& unmapped)
      : lift_(lift),
        plan_(lift.plan),
        format_(format),
        gff_(format),
        drop_(format),
        dropping_(lift.partial == PartialFeatures::kDrop),
        lifted_(lifted, lift.lifted_compressor, kOutputBufferBytes),
        sorted_(lifted_),
        unmapped_(unmapped, nullptr, kOutputBufferBytes),
        unmapped_path_(unmapped.path()),
        reserved_(format) {
    summary_.format = format;
    maps_.reserve(plan_.edited.size());
    for (const EditedRecord& record : plan_.edited) maps_.emplace_back(record);
    for (std::size_t i = 0; i < plan_.input_records.size(); ++i) {
      RecordRole role{plan_.splice_repeated ? RecordRole::kReplaced : RecordRole::kUnedited, 0};
      roles_.emplace(plan_.input_records[i].name, role);
    }
    for (std::size_t i = 0; i < plan_.edited.size(); ++i) {
      roles_[plan_.edited[i].name] = {RecordRole::kEdited, i};
    }
  }

  LiftSummary run() {
    plan_placements();
    if (lift_.annotation == nullptr) {
      if (format_ == AnnotationFormat::kGff3) lifted_.append("##gff-version 3\n");
    } else {
      if (!placements_.empty()) find_placement_lines();
      if (dropping_ && format_ != AnnotationFormat::kBed) find_cut_transcripts();
      lift_lines();
    }
    while (next_placement_ < placements_.size()) write_added(placements_[next_placement_++]);
    sorted_.release_all();
    // After the added features, whose errors a run without the annotation's features reports.
    if (lift_.annotation != nullptr && features_on_fasta_records_ == 0) {
      throw Error(no_feature_message());
    }
    lifted_.flush();
    unmapped_.flush();
    return summary_;
  }

 private:
  void lift_lines() {
    LineReader lines(*lift_.annotation);
    const std::string& path = lines.path();
    TextLine line;
    while (lines.next(line)) {
      while (next_placement_ < placements_.size() &&
             placements_[next_placement_].line == line.number) {
        write_added(placements_[next_placement_++]);
      }
      if (starts_sequences(format_, line.text)) {
        unmapped_.append("#Sequences from line " + std::to_string(line.number) + " of " +
                         in_quotes(path) + " on are not carried over: they are the old ones\n");
        break;
      }
      const std::uint64_t written_before = lifted_.bytes_given();
      const std::uint64_t held_before = sorted_.lines_held();
      lift_line(lines, line);
      // Only the last line may lack its line feed: lines written after it must start with one,
      // but where its parts were held, the first part it wrote ends its line.
      if (line.ending.empty() && lifted_.bytes_given() != written_before) {
        sorted_.set_last_line_ended(sorted_.lines_held() != held_before);
      }
    }
  }

  // One line of the annotation, before its sequences: copied, lifted, or unmapped.
  void lift_line(const LineReader& lines, const TextLine& line) {
    const std::string& path = lines.path();
    if (!is_feature_line(line.text)) {
      // Held lines stay on their side of comments and directives (GFF3's "###" promises that no
      // later line refers to an earlier one).
      sorted_.release_all();
      if (format_ == AnnotationFormat::kGff3 && line.text.starts_with("##sequence-region")) {
        write_sequence_region(line);
      } else {
        copy(line);
      }
      return;
    }
    // Lines of records that no edit changes are copied or go to the unmapped file as they
    // stand: only their first column is read, which keeps them as cheap as a copy.
    if (line.tabs.count == 0) {
      throw_line_error(path, line.number, "expected tab-separated columns, found no tab");
    }
    const RecordRole role = role_of(line.text.substr(0, line.tabs.at[0]));
    // Held lines go out before the lifted file goes on with another record.
    if (sorted_.holds_lines() &&
        (role.kind == RecordRole::kUnedited ||
         (role.kind == RecordRole::kEdited && role.edited != held_record_))) {
      sorted_.release_all();
    }
    // Both checks of a GTF line of an edited record read its names: from one walk.
    constexpr std::size_t kGffTabs = 8;
    const bool names_read = format_ == AnnotationFormat::kGtf && role.kind == RecordRole::kEdited &&
                            line.tabs.count == kGffTabs;
    GtfNames names;
    if (names_read) {
      names = read_gtf_names(line.text.substr(line.tabs.at[kGffTabs - 1] + 1),
                             reserved_.reads_every_line());
    }
    // Only the lines that stay in the lifted file can share a name with what the lift writes.
    if (!reserved_.empty() &&
        (role.kind == RecordRole::kEdited || role.kind == RecordRole::kUnedited)) {
      reserved_.check(lines, line, names_read ? &names : nullptr);
    }
    switch (role.kind) {
      case RecordRole::kUnedited:
        ++features_on_fasta_records_;
        ++summary_.unchanged;
        copy(line);
        return;
      case RecordRole::kReplaced:
        write_unmapped(kOtherRecord, line);
        return;
      case RecordRole::kNotInFasta:
        write_unmapped(kNotInFasta, line);
        return;
      case RecordRole::kEdited:
        break;
    }
    ++features_on_fasta_records_;
    held_record_ = role.edited;
    const CoordinateMap& map = maps_[role.edited];
    if (format_ == AnnotationFormat::kBed) {
      const BedLine bed = parse_bed_line(line.text, line.tabs, path, line.number);
      check_within_record(bed.end, map, line.number);
      if (!dropping_ || !dropped(bed_.cut_of(map, bed, path, line.number), line)) {
        count(bed_.lift(map, bed, line.text, line.ending, sorted_, path, line.number), line);
      }
      if (sorted_.holds_lines()) sorted_.release_through(map.start_of(bed.start));
    } else {
      const GffLine gff = parse_gff_line(line.text, line.tabs, path, line.number);
      check_within_record(gff.end, map, line.number);
      if (format_ == AnnotationFormat::kGtf) {
        integrity_.check({gff.type,
                          names.gene_id,
                          names.transcript_id,
                          gff.seqid,
                          gff.strand,
                          0,
                          {},
                          &path,
                          line.number});
      }
      if (!dropping_ || !dropped(drop_.cut_of(map, gff), line)) {
        count(gff_.lift(map, gff, line.text, line.ending, sorted_), line);
      }
      if (sorted_.holds_lines()) sorted_.release_through(map.start_of(gff.start - 1));
    }
  }

  // The first passes of PartialFeatures::kDrop: the transcripts that the edits cut, then the genes
  // that keep another transcript.
  void find_cut_transcripts() {
    for_each_edited_feature([&](const GffLine& line, const CoordinateMap& map) {
      drop_.note_cut_parts(map, line);
      return true;
    });
    if (!drop_.resolve_cut_transcripts()) return;
    for_each_edited_feature([&](const GffLine& line, const CoordinateMap&) {
      drop_.note_kept_children(line);
      return drop_.pending();
    });
  }

  // Calls visit(line, map) with each GFF3 or GTF feature line of an edited record and its
  // record's map, while it returns true.
  template <typename Visit>
  void for_each_edited_feature(Visit visit) {
    std::string seqid = "\t";  // no first column holds a tab: a record named "" is looked up too
    RecordRole role;
    LineReader lines(*lift_.annotation);
    TextLine line;
    while (lines.next(line) && !starts_sequences(format_, line.text)) {
      // A line without tabs is left to the writing pass, which names what is wrong with it.
      if (!is_feature_line(line.text) || line.tabs.count == 0) continue;
      if (first_column(line) != seqid) {
        seqid.assign(first_column(line));
        role = looked_up(seqid);
      }
      if (role.kind != RecordRole::kEdited) continue;
      const GffLine gff = parse_gff_line(line.text, line.tabs, lines.path(), line.number);
      if (!visit(gff, maps_[role.edited])) return;
    }
  }

  // A line that the rule for cut features drops goes to the unmapped file.
  bool dropped(Cut cut, const TextLine& line) {
    if (cut == Cut::kNone) return false;
    write_unmapped(cut == Cut::kWhole ? kDeleted : kPartlyDeleted, line);
    return true;
  }

  RecordRole looked_up(std::string_view seqid) const {
    const auto found = roles_.find(seqid);
    return found == roles_.end() ? RecordRole{} : found->second;
  }

  // The role of a record that the annotation names, its name noted for messages.
  RecordRole role_of(std::string_view seqid) {
    if (seqid == last_seqid_) return last_role_;
    last_seqid_.assign(seqid);
    last_role_ = looked_up(seqid);
    if (last_role_.kind != RecordRole::kEdited &&
        (plan_.splice_repeated || last_role_.kind == RecordRole::kNotInFasta)) {
      note_other_name(seqid);
    }
    return last_role_;
  }

  void check_within_record(std::uint64_t end, const CoordinateMap& map,
                           std::uint64_t line_number) const {
    if (end > map.old_length()) {
      throw_line_error(lift_.annotation->path(), line_number,
                       "the feature ends at " + std::to_string(end) + ", past the end of record " +
                           in_quotes(last_seqid_) + " (" + std::to_string(map.old_length()) +
                           " residues): the annotation does not describe this sequence");
    }
  }

  void count(LiftOutcome outcome, const TextLine& line) {
    switch (outcome) {
      case LiftOutcome::kUnchanged:
        ++summary_.unchanged;
        return;
      case LiftOutcome::kShifted:
        ++summary_.shifted;
        return;
      case LiftOutcome::kChanged:
        ++summary_.changed;
        return;
      case LiftOutcome::kRemoved:
        write_unmapped(kDeleted, line);
        return;
    }
  }

  void copy(const TextLine& line) {
    lifted_.append(line.text);
    lifted_.append(line.ending);
  }

  void write_unmapped(std::string_view reason, const TextLine& line) {
    ++summary_.unmapped;
    append_unmapped(reason, line);
  }

  void append_unmapped(std::string_view reason, const TextLine& line) {
    unmapped_.append(reason);
    unmapped_.append(line.text);
    unmapped_.append('\n');
  }

  // "##sequence-region NAME START END": an edited record's gets its new range; with
  // `splice_repeated`, every FASTA record's the new length, since every output record holds the
  // spliced sequence.
  void write_sequence_region(const TextLine& line) {
    std::string_view words[4];
    std::size_t count = 0;
    std::string_view rest = line.text;
    while (count < 4) {
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      if (rest.empty()) break;
      const std::size_t space = std::min(rest.find_first_of(" \t"), rest.size());
      words[count++] = rest.substr(0, space);
      rest.remove_prefix(space);
    }
    std::uint64_t start = 0, end = 0;
    const bool readable = count == 4 && parse_position(words[2], start) &&
                          parse_position(words[3], end) && start >= 1 && end >= start - 1;
    const RecordRole role = readable ? role_of(words[1]) : RecordRole{};
    if (role.kind == RecordRole::kNotInFasta || role.kind == RecordRole::kUnedited) {
      copy(line);
      return;
    }
    // With `splice_repeated`, the first record is the edited one.
    const CoordinateMap& map = maps_[role.edited];
    std::uint64_t new_start = 1, new_end = map.new_length();
    const bool whole_record = start == 1 && end == map.old_length();
    if (role.kind == RecordRole::kEdited && !whole_record) {
      new_start = map.start_of(start - 1) + 1;
      new_end = std::max(map.end_of(end), new_start - 1);
    }
    lifted_.append("##sequence-region ");
    lifted_.append(words[1]);
    lifted_.append(' ');
    lifted_.append_number(new_start);
    lifted_.append(' ');
    lifted_.append_number(new_end);
    lifted_.append(line.ending);
  }

  // One placement per edit that puts in an insert with features, or, for an insert without any,
  // one per edit that names a gene; in the plan's order. Reserves the IDs they write.
  void plan_placements() {
    std::unordered_set<std::string> inserts_with_features;
    AddedIds added_ids;
    if (lift_.added_annotation != nullptr) read_added_features(inserts_with_features, added_ids);
    if (summary_.unmatched_added > 0) summary_.notes.push_back(unmatched_added_note());
    std::unordered_map<std::string, std::size_t> copies;  // by insert name, then by gene name
    std::unordered_map<std::string, std::vector<std::uint64_t>> gene_lines;  // by gene name
    for (std::size_t edited = 0; edited < plan_.edited.size(); ++edited) {
      const std::vector<RecordEdit>& edits = plan_.edited[edited].edits;
      for (std::size_t edit = 0; edit < edits.size(); ++edit) {
        const RecordEdit& put_in = edits[edit];
        const std::string insert = plan_.added_features_by_insert_name ? put_in.insert_name : "";
        const bool has_features = put_in.has_insert() && inserts_with_features.contains(insert);
        if (!has_features && put_in.has_insert() && put_in.insert_length > 0 &&
            !put_in.label.empty()) {
          check_gene_name(put_in);
          placements_.push_back({edited, edit, kAtTheEnd, true});
          gene_lines[put_in.label].push_back(put_in.table_line);
        } else if (plan_.added_features_by_insert_name ? has_features
                                                       : lift_.added_annotation != nullptr) {
          placements_.push_back({edited, edit, kAtTheEnd, false});
          ++copies[insert];
        }
      }
    }
    if (lift_.annotation == nullptr) return;
    for (const auto& [name, lines] : gene_lines) {
      const std::string owner = generated_gene_owner(name, lines);
      for (std::size_t copy = 1; copy <= lines.size(); ++copy) {
        GeneratedGene gene;
        gene.name = name;
        const std::string suffix = copy_suffix(copy);
        gene.id_suffix = suffix;
        reserved_.reserve(name, gene.gene_id(), owner);
        reserved_.reserve(name, gene.transcript_id(), owner);
      }
      reserved_.reserve(name, name, owner);
    }
    for (const auto& [insert, ids] : added_ids) {
      const std::string owner = "the added features of insert " + in_quotes(insert) + " in " +
                                in_quotes(lift_.added_annotation->path());
      for (const std::string& id : ids) {
        for (std::size_t copy = 1; copy <= copies[insert]; ++copy) {
          reserved_.reserve(id, id + copy_suffix(copy), owner);
        }
      }
    }
  }

  // The generated genes of one name, for messages: by the lines of the table of edits that name
  // them, where there is one.
  std::string generated_gene_owner(const std::string& name,
                                   std::vector<std::uint64_t> table_lines) const {
    if (plan_.table_path.empty()) {
      return "the gene generated over an insert, named " + in_quotes(name) + ",";
    }
    std::sort(table_lines.begin(), table_lines.end());
    std::string owner = table_lines.size() == 1 ? "the gene generated over the insert of "
                                                : "the genes generated over the inserts of ";
    owner.append(in_quotes(plan_.table_path))
        .append(table_lines.size() == 1 ? " line " : " lines ");
    for (std::size_t i = 0; i < std::min(table_lines.size(), kNamesListed); ++i) {
      if (i > 0) owner.append(i + 1 == table_lines.size() ? " and " : ", ");
      owner.append(std::to_string(table_lines[i]));
    }
    if (table_lines.size() > kNamesListed) owner.append(" and more");
    return owner.append(", named ").append(in_quotes(name)).append(",");
  }

  static std::string copy_suffix(std::size_t copy) {
    std::string suffix;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "_" + std::to_string(...).
    if (copy > 1) suffix.append("_").append(std::to_string(copy));
    return suffix;
  }

  // The inserts that hold features (by name; "" stands for the one insert of a single edit), and
  // the GTF IDs of each. Features on records that no edit puts in go to the unmapped file.
  void read_added_features(std::unordered_set<std::string>& inserts_with_features,
                           AddedIds& added_ids) {
    std::unordered_set<std::string_view> inserts_put_in;
    for (const EditedRecord& record : plan_.edited) {
      for (const RecordEdit& edit : record.edits) {
        if (edit.has_insert()) inserts_put_in.insert(edit.insert_name);
      }
    }
    LineReader lines(*lift_.added_annotation);
    TextLine line;
    while (lines.next(line) && !starts_sequences(format_, line.text)) {
      if (!is_feature_line(line.text)) continue;
      if (plan_.added_features_by_insert_name && !inserts_put_in.contains(first_column(line))) {
        ++summary_.unmatched_added;
        append_unmapped(kNoInsert, line);
        continue;
      }
      const std::string insert(plan_.added_features_by_insert_name ? first_column(line) : "");
      inserts_with_features.insert(insert);
      // The IDs of lines that parse as features: nine columns.
      if (format_ != AnnotationFormat::kGtf || line.tabs.count != 8) continue;
      const std::string_view attributes = line.text.substr(line.text.rfind('\t') + 1);
      for (std::string_view key : {"gene_id", "transcript_id"}) {
        const std::string_view id = attribute_value(AnnotationFormat::kGtf, attributes, key);
        if (!id.empty()) added_ids[insert].emplace(id);
      }
    }
  }

  std::string unmatched_added_note() const {
    const bool one = summary_.unmatched_added == 1;
    return std::to_string(summary_.unmatched_added) + (one ? " feature of " : " features of ") +
           in_quotes(lift_.added_annotation->path()) +
           (one ? " is on a record" : " are on records") + " that no edit puts in; written to " +
           in_quotes(unmapped_path_);
  }

  void check_gene_name(const RecordEdit& edit) const {
    if (usable_gene_name(edit.label)) return;
    const bool from_table = !plan_.table_path.empty();
    const std::string what =
        "the gene name " + in_quotes(edit.label) + (from_table ? " in the name column" : "") +
        " cannot stand as an ID: it must be printable ASCII without spaces, quotes or any of "
        ";=,&%";
    if (from_table) throw_line_error(plan_.table_path, edit.table_line, what);
    throw Error(what);
  }

  // GENCODE's gene_type or Ensembl's gene_biotype, as the annotation (else the added one) names
  // it in its first lines; gene_biotype when neither does.
  BiotypeNaming biotype_naming() const {
    ByteSource* source = lift_.annotation != nullptr ? lift_.annotation : lift_.added_annotation;
    LineReader lines(*source);
    TextLine line;
    for (int read = 0; read < kLinesForBiotypeNaming && lines.next(line);) {
      if (!is_feature_line(line.text)) continue;
      ++read;
      if (line.text.find("gene_type") != std::string_view::npos ||
          line.text.find("transcript_type") != std::string_view::npos) {
        return BiotypeNaming::kType;
      }
      if (line.text.find("biotype") != std::string_view::npos) return BiotypeNaming::kBiotype;
    }
    return BiotypeNaming::kBiotype;
  }

  // The first pass: the line before which each placement goes. Edits of one record come in
  // the order of their cuts, so the ones still without a line are those past every start seen.
  void find_placement_lines() {
    // The placements of plan_.edited[r] are [first_of_record[r], first_of_record[r + 1]).
    std::vector<std::size_t> first_of_record(plan_.edited.size() + 1, 0);
    for (const Placement& placement : placements_) ++first_of_record[placement.edited + 1];
    std::partial_sum(first_of_record.begin(), first_of_record.end(), first_of_record.begin());
    std::vector<std::size_t> next_of_record(first_of_record.begin(), first_of_record.end() - 1);
    std::vector<std::uint64_t> last_line_of_record(plan_.edited.size(), 0);
    std::size_t unplaced = placements_.size();
    std::string seqid = "\t";  // no first column holds a tab: a record named "" is looked up too
    RecordRole role;
    LineReader lines(*lift_.annotation);
    TextLine line;
    while (unplaced > 0 && lines.next(line) && !starts_sequences(format_, line.text)) {
      if (!is_feature_line(line.text)) continue;
      if (first_column(line) != seqid) {
        seqid.assign(first_column(line));
        role = looked_up(seqid);
      }
      if (role.kind != RecordRole::kEdited) continue;
      std::size_t& next = next_of_record[role.edited];
      const std::size_t end = first_of_record[role.edited + 1];
      std::uint64_t start = 0;
      if (next < end && start_of_line(format_, line, start)) {
        const std::vector<RecordEdit>& edits = plan_.edited[role.edited].edits;
        for (; next < end && edits[placements_[next].edit].cut_start <= start; ++next) {
          placements_[next].line = line.number;
          --unplaced;
        }
      }
      last_line_of_record[role.edited] = line.number;
    }
    for (std::size_t edited = 0; edited < plan_.edited.size(); ++edited) {
      for (std::size_t i = next_of_record[edited]; i < first_of_record[edited + 1]; ++i) {
        if (last_line_of_record[edited] > 0) placements_[i].line = last_line_of_record[edited] + 1;
      }
    }
    std::stable_sort(placements_.begin(), placements_.end(),
                     [](const Placement& x, const Placement& y) { return x.line < y.line; });
  }

  void write_added(const Placement& placement) {
    const EditedRecord& record = plan_.edited[placement.edited];
    const RecordEdit& edit = record.edits[placement.edit];
    if (sorted_.holds_lines() && placement.edited != held_record_) sorted_.release_all();
    held_record_ = placement.edited;
    // A last line without its line feed gets one, whether or not features follow it.
    sorted_.end_open_line();
    ++sources_written_;
    if (placement.generated) {
      write_generated(placement);
      return;
    }
    const std::string_view insert =
        plan_.added_features_by_insert_name ? std::string_view(edit.insert_name) : "";
    const std::string suffix = copy_suffix(++copies_[std::string(insert)]);
    const AddedPlacement where{record.name,
                               maps_[placement.edited].edits()[placement.edit].new_start,
                               edit.insert_length, edit.reverse_complement, suffix};
    LineReader lines(*lift_.added_annotation);
    const std::string& path = lines.path();
    TextLine line;
    while (lines.next(line) && !starts_sequences(format_, line.text)) {
      if (!is_feature_line(line.text)) continue;
      if (plan_.added_features_by_insert_name && first_column(line) != insert) continue;
      const std::string_view ending = line.ending.empty() ? "\n" : line.ending;
      if (format_ == AnnotationFormat::kBed) {
        const BedLine bed = parse_bed_line(line.text, line.tabs, path, line.number);
        check_within_insert(bed.end, edit, line.number);
        bed_.place_added(bed, where, ending, sorted_, path, line.number);
      } else {
        const GffLine gff = parse_gff_line(line.text, line.tabs, path, line.number);
        check_within_insert(gff.end, edit, line.number);
        if (format_ == AnnotationFormat::kGtf) {
          const char strand = edit.reverse_complement ? opposite_strand(gff.strand) : gff.strand;
          const GtfNames ids = read_gtf_names(gff.attributes, false);
          integrity_.check({gff.type, ids.gene_id, ids.transcript_id, record.name, strand,
                            sources_written_, suffix, &path, line.number});
        }
        gff_.place_added(gff, where, ending, sorted_);
      }
      ++summary_.added;
    }
  }

  void write_generated(const Placement& placement) {
    const EditedRecord& record = plan_.edited[placement.edited];
    const RecordEdit& edit = record.edits[placement.edit];
    if (!biotype_naming_) biotype_naming_ = biotype_naming();
    const std::uint64_t at = maps_[placement.edited].edits()[placement.edit].new_start;
    const std::string suffix = copy_suffix(++gene_copies_[edit.label]);
    const GeneratedGene gene{
        record.name, at,    at + edit.insert_length, edit.reverse_complement ? '-' : '+',
        edit.label,  suffix};
    if (format_ == AnnotationFormat::kGtf) {
      const std::string gene_id = gene.gene_id(), transcript_id = gene.transcript_id();
      const std::string& what = generated_descriptions_.emplace_back(
          "the gene generated over an insert on record " + in_quotes(record.name) + ", named " +
          in_quotes(edit.label));
      integrity_.check({"transcript",
                        gene_id,
                        transcript_id,
                        record.name,
                        gene.strand,
                        sources_written_,
                        {},
                        &what,
                        0});
    }
    write_generated_gene(gene, format_, *biotype_naming_, sorted_.at(at));
    ++summary_.generated;
  }

  void check_within_insert(std::uint64_t end, const RecordEdit& edit,
                           std::uint64_t line_number) const {
    if (end > edit.insert_length) {
      throw_line_error(lift_.added_annotation->path(), line_number,
                       "the feature ends at " + std::to_string(end) +
                           ", past the end of the insert (" + std::to_string(edit.insert_length) +
                           " residues)");
    }
  }

  void note_other_name(std::string_view seqid) {
    if (std::find(names_seen_.begin(), names_seen_.end(), seqid) != names_seen_.end()) return;
    if (names_seen_.size() < kNamesListed) {
      names_seen_.emplace_back(seqid);
    } else {
      more_names_seen_ = true;
    }
  }

  std::string no_feature_message() const {
    std::string message = in_quotes(lift_.annotation->path()) + " names no feature on ";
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

  const AnnotationLift& lift_;
  const EditPlan& plan_;
  AnnotationFormat format_;
  std::vector<CoordinateMap> maps_;  // one per plan_.edited
  std::unordered_map<std::string_view, RecordRole> roles_;
  GffLifter gff_;
  BedLifter bed_;
  PartialDrop drop_;
  bool dropping_;
  OutputBuffer lifted_;
  SortedOutput sorted_;          // in front of lifted_
  std::size_t held_record_ = 0;  // the edited record whose lines sorted_ may hold
  OutputBuffer unmapped_;
  std::string unmapped_path_;
  LiftSummary summary_;
  std::uint64_t features_on_fasta_records_ = 0;
  std::string last_seqid_ = "\t";  // no first column holds a tab: nothing cached yet
  RecordRole last_role_;
  std::vector<std::string> names_seen_;
  bool more_names_seen_ = false;
  std::vector<Placement> placements_;
  std::size_t next_placement_ = 0;
  std::unordered_map<std::string, std::uint64_t> copies_;       // by insert name
  std::unordered_map<std::string, std::uint64_t> gene_copies_;  // by gene name
  std::size_t sources_written_ = 0;  // copies of added features and generated genes
  std::optional<BiotypeNaming> biotype_naming_;
  std::deque<std::string> generated_descriptions_;
  ReservedNames reserved_;
  GtfIntegrity integrity_;
};

}  // namespace

LiftSummary lift_annotation(const AnnotationLift& lift, ReplacingFile& lifted,
                            ReplacingFile& unmapped) {
  if (lift.annotation == nullptr && lift.added_annotation == nullptr) {
    throw Error("no annotation to lift: neither an annotation nor added features were given");
  }
  const AnnotationFormat format =
      detect_annotation_format(lift.annotation ? *lift.annotation : *lift.added_annotation);
  if (lift.annotation != nullptr && lift.added_annotation != nullptr) {
    const AnnotationFormat added_format = detect_annotation_format(*lift.added_annotation);
    if (added_format != format) {
      throw Error(in_quotes(lift.added_annotation->path()) + " is " + format_name(added_format) +
                  " but the annotation " + in_quotes(lift.annotation->path()) + " is " +
                  format_name(format) + ": added features must be in the annotation's format");
    }
  }
  return AnnotationLifter(lift, format, lifted, unmapped).run();
}

}  // namespace fasplice
