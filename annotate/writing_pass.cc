#include "annotate/writing_pass.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "annotate/annotation_lines.h"
#include "annotate/feature_line.h"
#include "base/io/error.h"

namespace fasplice {

void WritingPass::run(const std::vector<Placement>& placements) {
  if (lift_.annotation == nullptr) {
    if (format_ == AnnotationFormat::kGff3) out_.lifted.append("##gff-version 3\n");
  } else {
    lift_lines(placements);
  }
  while (next_placement_ < placements.size()) added_.write(placements[next_placement_++]);
}

void WritingPass::lift_lines(const std::vector<Placement>& placements) {
  LineReader lines(*lift_.annotation);
  const std::string& path = lines.path();
  TextLine line;
  while (lines.next(line)) {
    while (next_placement_ < placements.size() && placements[next_placement_].line == line.number) {
      added_.write(placements[next_placement_++]);
    }
    if (starts_sequences(format_, line.text)) {
      out_.unmapped.append("#Sequences from line " + std::to_string(line.number) + " of " +
                           in_quotes(path) + " on are not carried over: they are the old ones\n");
      break;
    }
    const std::uint64_t written_before = out_.lifted.bytes_given();
    const std::uint64_t held_before = out_.sorted.lines_held();
    lift_line(lines, line);
    // Only the last line may lack its line feed: lines written after it must start with one,
    // but where its parts were held, the first part it wrote ends its line.
    if (line.ending.empty() && out_.lifted.bytes_given() != written_before) {
      out_.sorted.set_last_line_ended(out_.sorted.lines_held() != held_before);
    }
  }
}

void WritingPass::lift_line(const LineReader& lines, const TextLine& line) {
  if (!is_feature_line(line.text)) {
    // Held lines stay on their side of comments and directives (GFF3's "###" promises that no
    // later line refers to an earlier one).
    out_.sorted.release_all();
    if (format_ == AnnotationFormat::kGff3 && line.text.starts_with("##sequence-region")) {
      write_sequence_region(line);
    } else {
      out_.copy(line);
    }
    return;
  }
  // Lines of records that no edit changes are copied or go to the unmapped file as they
  // stand: only their first column is read, which keeps them as cheap as a copy.
  if (line.tabs.count == 0) {
    throw_line_error(lines.path(), line.number, "expected tab-separated columns, found no tab");
  }
  const RecordRole role = roles_.role_of(line.text.substr(0, line.tabs.at[0]));
  // Held lines go out before the lifted file goes on with another record.
  if (role.kind == RecordRole::kUnedited) out_.leave_records();
  if (role.kind == RecordRole::kEdited) out_.enter_record(role.edited);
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
      ++out_.summary.unchanged;
      out_.copy(line);
      return;
    case RecordRole::kReplaced:
      out_.write_unmapped(kOtherRecord, line);
      return;
    case RecordRole::kNotInFasta:
      out_.write_unmapped(kNotInFasta, line);
      return;
    case RecordRole::kEdited:
      ++features_on_fasta_records_;
      lift_edited(line, role.edited, names);
      return;
  }
}

void WritingPass::lift_edited(const TextLine& line, std::size_t edited, const GtfNames& names) {
  const CoordinateMap& map = roles_.map(edited);
  lifter_.read(line, lift_.annotation->path());
  check_within_record(lifter_.end(), map, line.number);
  lifter_.check_own(names);
  const Cut cut = lift_.partial == PartialFeatures::kDrop ? lifter_.cut_of(map) : Cut::kNone;
  if (cut == Cut::kNone) {
    out_.count(lifter_.lift(map, line, out_.sorted), line);
  } else {
    out_.write_unmapped(cut == Cut::kWhole ? kDeleted : kPartlyDeleted, line);
  }
  if (out_.sorted.holds_lines()) out_.sorted.release_through(map.start_of(lifter_.start()));
}

void WritingPass::refuse_past_record(std::uint64_t end, const CoordinateMap& map,
                                     std::uint64_t line_number) const {
  throw_line_error(lift_.annotation->path(), line_number,
                   "the feature ends at " + std::to_string(end) + ", past the end of record " +
                       in_quotes(roles_.last_seqid()) + " (" + std::to_string(map.old_length()) +
                       " residues): the annotation does not describe this sequence");
}

// "##sequence-region NAME START END": an edited record's gets its new range; with
// `splice_repeated`, every FASTA record's the new length, since every output record holds the
// spliced sequence; a removed record's none.
void WritingPass::write_sequence_region(const TextLine& line) {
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
  const RecordRole role = readable ? roles_.role_of(words[1]) : RecordRole{};
  if (role.kind == RecordRole::kNotInFasta || role.kind == RecordRole::kUnedited) {
    out_.copy(line);
    return;
  }
  // A removed record has no region left.
  if (role.kind == RecordRole::kEdited && role.removed) return;
  // With `splice_repeated`, the first record is the edited one.
  const CoordinateMap& map = roles_.map(role.edited);
  std::uint64_t new_start = 1, new_end = map.new_length();
  const bool whole_record = start == 1 && end == map.old_length();
  if (role.kind == RecordRole::kEdited && !whole_record) {
    new_start = map.start_of(start - 1) + 1;
    new_end = std::max(map.end_of(end), new_start - 1);
  }
  OutputBuffer& lifted = out_.lifted;
  lifted.append("##sequence-region ");
  lifted.append(words[1]);
  lifted.append(' ');
  lifted.append_number(new_start);
  lifted.append(' ');
  lifted.append_number(new_end);
  lifted.append(line.ending);
}

}  // namespace fasplice
