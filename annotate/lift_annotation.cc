#include "annotate/lift_annotation.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "annotate/bed_lift.h"
#include "annotate/coordinate_map.h"
#include "annotate/feature_line.h"
#include "annotate/gff_lift.h"
#include "annotate/line_reader.h"
#include "annotate/output_buffer.h"
#include "fasta/io/error.h"

namespace fasplice {
namespace {

constexpr std::string_view kDeleted = "#Deleted in new\n";
constexpr std::string_view kOtherRecord = "#Record replaced in new by the spliced sequence\n";
constexpr std::string_view kNotInFasta = "#Record not in the FASTA input\n";
// Record names listed when the annotation names none of the first record.
constexpr std::size_t kNamesListed = 5;

std::string_view first_column(std::string_view text) { return text.substr(0, text.find('\t')); }

// GFF3's "##FASTA" line, or a header line that starts the sequences without one.
bool starts_sequences(AnnotationFormat format, std::string_view text) {
  return format == AnnotationFormat::kGff3 &&
         (text.starts_with("##FASTA") || text.starts_with('>'));
}

// Old start, from 0, of a feature line, or false where the line does not give one.
bool start_of_line(AnnotationFormat format, std::string_view text, std::uint64_t& start) {
  std::string_view rest = text;
  const int column = format == AnnotationFormat::kBed ? 1 : 3;
  for (int i = 0; i < column; ++i) {
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return false;
    rest.remove_prefix(tab + 1);
  }
  if (!parse_position(rest.substr(0, rest.find('\t')), start)) return false;
  if (format == AnnotationFormat::kBed) return true;
  return start-- > 0;
}

// The number of the line before which the added features go, or 0 for the end of the file.
std::uint64_t added_features_line(const std::string& path, AnnotationFormat format,
                                  const SpliceEdit& edit) {
  LineReader lines(path);
  TextLine line;
  std::uint64_t last_first_record_line = 0;
  while (lines.next(line) && !starts_sequences(format, line.text)) {
    if (!is_feature_line(line.text) || first_column(line.text) != edit.record_name) continue;
    std::uint64_t start = 0;
    if (start_of_line(format, line.text, start) && start >= edit.cut_start) return line.number;
    last_first_record_line = line.number;
  }
  return last_first_record_line == 0 ? 0 : last_first_record_line + 1;
}

class AnnotationLifter {
 public:
  AnnotationLifter(const AnnotationLift& lift, AnnotationFormat format, ReplacingFile& lifted,
                   ReplacingFile& unmapped)
      : lift_(lift),
        edit_(lift.edit),
        format_(format),
        gff_(lift.edit, format),
        bed_(lift.edit),
        lifted_(lifted),
        unmapped_(unmapped),
        fasta_records_(lift.fasta_record_names.begin(), lift.fasta_record_names.end()) {
    summary_.format = format;
  }

  LiftSummary run() {
    if (lift_.annotation_path.empty()) {
      if (format_ == AnnotationFormat::kGff3) lifted_.append("##gff-version 3\n");
      write_added();
    } else {
      if (!lift_.added_annotation_path.empty()) {
        added_line_ = added_features_line(lift_.annotation_path, format_, edit_);
      }
      lift_lines();
      if (!added_written_) write_added();
      if (summary_.unchanged + summary_.shifted + summary_.changed + removed_from_first_record_ ==
          0) {
        throw Error(no_first_record_message());
      }
    }
    lifted_.flush();
    unmapped_.flush();
    return summary_;
  }

 private:
  enum class Record { kFirst, kOtherInFasta, kNotInFasta };

  void lift_lines() {
    const std::string& path = lift_.annotation_path;
    LineReader lines(path);
    TextLine line;
    while (lines.next(line)) {
      if (line.number == added_line_) write_added();
      if (starts_sequences(format_, line.text)) {
        unmapped_.append("#Sequences from line " + std::to_string(line.number) + " of '" + path +
                         "' on are not carried over: they are the old ones\n");
        break;
      }
      last_line_ended_ = !line.ending.empty();
      if (!is_feature_line(line.text)) {
        if (format_ == AnnotationFormat::kGff3 && line.text.starts_with("##sequence-region")) {
          write_sequence_region(line);
        } else {
          copy(line);
        }
        continue;
      }
      // Lines of other records go to the unmapped file as they stand: only their first column
      // is read, which keeps them as cheap as a copy.
      if (line.tabs.count == 0) {
        throw_line_error(path, line.number, "expected tab-separated columns, found no tab");
      }
      const Record record = record_of(line.text.substr(0, line.tabs.at[0]));
      if (record != Record::kFirst) {
        write_unmapped(record == Record::kOtherInFasta ? kOtherRecord : kNotInFasta, line);
      } else if (format_ == AnnotationFormat::kBed) {
        const BedLine bed = parse_bed_line(line.text, line.tabs, path, line.number);
        check_within_record(bed.end, line.number);
        count(bed_.lift(bed, line.text, line.ending, lifted_, path, line.number), line);
      } else {
        const GffLine gff = parse_gff_line(line.text, line.tabs, path, line.number);
        check_within_record(gff.end, line.number);
        count(gff_.lift(gff, line.text, line.ending, lifted_), line);
      }
    }
  }

  Record record_of(std::string_view seqid) {
    if (seqid == last_seqid_) return last_record_;
    last_seqid_.assign(seqid);
    if (seqid == edit_.record_name) {
      last_record_ = Record::kFirst;
    } else {
      last_record_ = fasta_records_.contains(seqid) ? Record::kOtherInFasta : Record::kNotInFasta;
      note_other_name(seqid);
    }
    return last_record_;
  }

  void check_within_record(std::uint64_t end, std::uint64_t line_number) const {
    if (end > edit_.old_length) {
      throw_line_error(lift_.annotation_path, line_number,
                       "the feature ends at " + std::to_string(end) + ", past the end of record '" +
                           edit_.record_name + "' (" + std::to_string(edit_.old_length) +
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
        ++removed_from_first_record_;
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
    unmapped_.append(reason);
    unmapped_.append(line.text);
    unmapped_.append('\n');
  }

  // "##sequence-region NAME START END": the first record's and every FASTA record's get the
  // new length, since every output record holds the spliced sequence.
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
    if (!readable || record_of(words[1]) == Record::kNotInFasta) {
      copy(line);
      return;
    }
    std::uint64_t new_start = 1, new_end = edit_.new_length();
    const bool whole_record = start == 1 && end == edit_.old_length;
    if (record_of(words[1]) == Record::kFirst && !whole_record) {
      const CoordinateMap map(edit_);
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

  void write_added() {
    added_written_ = true;
    const std::string& path = lift_.added_annotation_path;
    if (path.empty()) return;
    if (!last_line_ended_) lifted_.append('\n');
    LineReader lines(path);
    TextLine line;
    while (lines.next(line) && !starts_sequences(format_, line.text)) {
      if (!is_feature_line(line.text)) continue;
      const std::string_view ending = line.ending.empty() ? "\n" : line.ending;
      std::uint64_t end = 0;
      if (format_ == AnnotationFormat::kBed) {
        const BedLine bed = parse_bed_line(line.text, line.tabs, path, line.number);
        end = bed.end;
        check_within_insert(end, line.number);
        bed_.place_added(bed, ending, lifted_);
      } else {
        const GffLine gff = parse_gff_line(line.text, line.tabs, path, line.number);
        end = gff.end;
        check_within_insert(end, line.number);
        gff_.place_added(gff, ending, lifted_);
      }
      ++summary_.added;
    }
  }

  void check_within_insert(std::uint64_t end, std::uint64_t line_number) const {
    if (end > edit_.insert_length) {
      throw_line_error(lift_.added_annotation_path, line_number,
                       "the feature ends at " + std::to_string(end) +
                           ", past the end of the insert (" + std::to_string(edit_.insert_length) +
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

  std::string no_first_record_message() const {
    std::string message = "'" + lift_.annotation_path + "' names no feature on record '" +
                          edit_.record_name + "', the first record of the FASTA input; ";
    if (names_seen_.empty()) return message + "it holds no feature line";
    message += "the records it names are ";
    for (std::size_t i = 0; i < names_seen_.size(); ++i) {
      message += (i > 0 ? ", '" : "'") + names_seen_[i] + "'";
    }
    return message + (more_names_seen_ ? " and more" : "");
  }

  const AnnotationLift& lift_;
  const SpliceEdit& edit_;
  AnnotationFormat format_;
  GffLifter gff_;
  BedLifter bed_;
  OutputBuffer lifted_;
  OutputBuffer unmapped_;
  std::unordered_set<std::string_view> fasta_records_;
  LiftSummary summary_;
  std::uint64_t removed_from_first_record_ = 0;
  std::string last_seqid_ = "\t";  // no first column holds a tab: nothing cached yet
  Record last_record_ = Record::kNotInFasta;
  std::vector<std::string> names_seen_;
  bool more_names_seen_ = false;
  std::uint64_t added_line_ = 0;  // 0: after the last line
  bool added_written_ = false;
  bool last_line_ended_ = true;
};

}  // namespace

LiftSummary lift_annotation(const AnnotationLift& lift, ReplacingFile& lifted,
                            ReplacingFile& unmapped) {
  const bool has_annotation = !lift.annotation_path.empty();
  if (!has_annotation && lift.added_annotation_path.empty()) {
    throw Error("no annotation to lift: neither an annotation nor added features were given");
  }
  const AnnotationFormat format =
      detect_annotation_format(has_annotation ? lift.annotation_path : lift.added_annotation_path);
  if (has_annotation && !lift.added_annotation_path.empty()) {
    const AnnotationFormat added_format = detect_annotation_format(lift.added_annotation_path);
    if (added_format != format) {
      throw Error("'" + lift.added_annotation_path + "' is " + format_name(added_format) +
                  " but the annotation '" + lift.annotation_path + "' is " + format_name(format) +
                  ": added features must be in the annotation's format");
    }
  }
  return AnnotationLifter(lift, format, lifted, unmapped).run();
}

}  // namespace fasplice
