#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "annotate/lift_annotation.h"
#include "annotate/lift_outcome.h"
#include "annotate/sorted_output.h"
#include "base/io/output_buffer.h"
#include "base/text/line_reader.h"

namespace fasplice {

// The comment lines before each line of the unmapped file, by why it could not follow.
inline constexpr std::string_view kDeleted = "#Deleted in new\n";
inline constexpr std::string_view kPartlyDeleted = "#Partially deleted in new\n";
inline constexpr std::string_view kOtherRecord =
    "#Record replaced in new by the spliced sequence\n";
inline constexpr std::string_view kNotInFasta = "#Record not in the FASTA input\n";
inline constexpr std::string_view kNoInsert = "#Added, on a record that no edit puts in\n";

// What every pass writes to: the lifted file (in order through `sorted`), the unmapped file and
// the summary.
class LiftOutput {
 public:
  LiftOutput(const AnnotationLift& lift, AnnotationFormat format, ReplacingFile& lifted,
             ReplacingFile& unmapped);

  OutputBuffer lifted;
  SortedOutput sorted;  // in front of `lifted`
  OutputBuffer unmapped;
  const std::string unmapped_path;
  LiftSummary summary;

  // Counts `transcripts` with a frameshifted CDS in the summary, and notes them when there are any.
  void count_frameshifts(std::uint64_t transcripts);

  // Before lines of plan.edited[edited]: the held lines of another record go out first.
  void enter_record(std::size_t edited) {
    if (sorted.holds_lines() && edited != held_record_) sorted.release_all();
    held_record_ = edited;
  }
  // Before lines of a record that no edit changes.
  void leave_records() {
    if (sorted.holds_lines()) sorted.release_all();
  }

  void copy(const TextLine& line) {
    lifted.append(line.text);
    lifted.append(line.ending);
  }
  // Counts the line by what became of it; one that nothing is left of goes to `unmapped`.
  void count(LiftOutcome outcome, const TextLine& line) {
    switch (outcome) {
      case LiftOutcome::kUnchanged:
        ++summary.unchanged;
        return;
      case LiftOutcome::kShifted:
        ++summary.shifted;
        return;
      case LiftOutcome::kChanged:
        ++summary.changed;
        return;
      case LiftOutcome::kRemoved:
        write_unmapped(kDeleted, line);
        return;
    }
  }
  // A feature line that cannot follow, counted as unmapped.
  void write_unmapped(std::string_view reason, const TextLine& line) {
    ++summary.unmapped;
    append_unmapped(reason, line);
  }
  void append_unmapped(std::string_view reason, const TextLine& line) {
    unmapped.append(reason);
    unmapped.append(line.text);
    unmapped.append('\n');
  }

 private:
  std::size_t held_record_ = 0;  // the edited record whose lines `sorted` may hold
};

}  // namespace fasplice
