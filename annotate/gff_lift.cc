#include "annotate/gff_lift.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace fasplice {
namespace {

bool same_ignoring_case(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Parts of a transcript's structure: split around an insert, never stretched over it.
bool is_structure_part(std::string_view type) {
  static constexpr std::string_view kParts[] = {"exon",
                                                "CDS",
                                                "UTR",
                                                "five_prime_UTR",
                                                "three_prime_UTR",
                                                "5UTR",
                                                "3UTR",
                                                "start_codon",
                                                "stop_codon",
                                                "Selenocysteine",
                                                "coding_exon",
                                                "noncoding_exon",
                                                "stop_codon_redefined_as_selenocysteine"};
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](std::string_view part) { return same_ignoring_case(type, part); });
}

// The phase of a coding part after `removed` residues at its 5' end: the residues to skip to
// the next codon of the old reading frame.
std::string_view phase_after(std::string_view phase, std::uint64_t removed) {
  if (phase != "0" && phase != "1" && phase != "2") return phase;
  static constexpr std::string_view kPhases[] = {"0", "1", "2"};
  const std::uint64_t old_phase = static_cast<std::uint64_t>(phase[0] - '0');
  return kPhases[(old_phase + 3 - removed % 3) % 3];
}

}  // namespace

GffLifter::GffLifter(const SpliceEdit& edit, AnnotationFormat format)
    : edit_(edit), map_(edit), format_(format) {}

LiftOutcome GffLifter::lift(const GffLine& line, std::string_view original, std::string_view ending,
                            OutputBuffer& out) const {
  const std::uint64_t a = line.start - 1, b = line.end;
  const std::uint64_t s = map_.removed_start(), e = map_.removed_end();
  const bool minus = line.strand == '-';
  if (a == 0 && b == edit_.old_length && same_ignoring_case(line.type, "region")) {
    if (edit_.new_length() == 0) return LiftOutcome::kRemoved;
    write(line, line.seqid, 0, edit_.new_length(), line.phase, "contains_edit", ending, out);
    return LiftOutcome::kChanged;
  }
  switch (map_.classify(a, b)) {
    case Overlap::kBefore:
      out.append(original);
      out.append(ending);
      return LiftOutcome::kUnchanged;
    case Overlap::kAfter:
      write(line, line.seqid, map_.shifted(a), map_.shifted(b), line.phase, {}, ending, out);
      return LiftOutcome::kShifted;
    case Overlap::kInside:
      return LiftOutcome::kRemoved;
    case Overlap::kLeft:
      write(line, line.seqid, a, s, minus ? phase_after(line.phase, b - s) : line.phase, "trimmed",
            ending, out);
      return LiftOutcome::kChanged;
    case Overlap::kRight:
      write(line, line.seqid, map_.after_insert(), map_.shifted(b),
            minus ? line.phase : phase_after(line.phase, e - a), "trimmed", ending, out);
      return LiftOutcome::kChanged;
    case Overlap::kSpans:
      if (!is_structure_part(line.type)) {
        write(line, line.seqid, a, map_.shifted(b), line.phase, "contains_edit", ending, out);
        return LiftOutcome::kChanged;
      }
      // The first part ends its line even where the file's last line has no line end.
      write(line, line.seqid, a, s, minus ? phase_after(line.phase, b - s) : line.phase, "split",
            ending.empty() ? "\n" : ending, out);
      write(line, line.seqid, map_.after_insert(), map_.shifted(b),
            minus ? line.phase : phase_after(line.phase, e - a), "split", ending, out);
      return LiftOutcome::kChanged;
  }
  return LiftOutcome::kRemoved;
}

void GffLifter::place_added(const GffLine& line, std::string_view ending, OutputBuffer& out) const {
  write(line, edit_.record_name, edit_.cut_start + line.start - 1, edit_.cut_start + line.end,
        line.phase, "inserted", ending, out);
}

void GffLifter::write(const GffLine& line, std::string_view seqid, std::uint64_t a, std::uint64_t b,
                      std::string_view phase, std::string_view change, std::string_view ending,
                      OutputBuffer& out) const {
  out.append(seqid);
  out.append('\t');
  out.append(line.source_and_type);
  out.append_number(a + 1);
  out.append('\t');
  out.append_number(b);
  if (change.empty() && phase == line.phase) {
    out.append(line.after_end);
  } else {
    out.append('\t');
    out.append(line.score_and_strand);
    out.append('\t');
    out.append(phase);
    out.append('\t');
    write_attributes(line.attributes, change, out);
  }
  out.append(ending);
}

void GffLifter::write_attributes(std::string_view attributes, std::string_view change,
                                 OutputBuffer& out) const {
  if (change.empty()) {
    out.append(attributes);
    return;
  }
  const bool none = attributes.empty() || attributes == ".";
  if (format_ == AnnotationFormat::kGtf) {
    while (!attributes.empty() && attributes.back() == ' ') attributes.remove_suffix(1);
    if (!none) {
      out.append(attributes);
      out.append(attributes.ends_with(';') ? " " : "; ");
    }
    out.append(kChangeAttribute);
    out.append(" \"");
    out.append(change);
    out.append("\";");
    return;
  }
  if (none) {
    out.append(kChangeAttribute);
    out.append('=');
    out.append(change);
    return;
  }
  // A feature lifted before already carries the attribute: the new change joins its values.
  for (std::size_t from = 0; from < attributes.size();) {
    std::size_t next = attributes.find(';', from);
    if (next == std::string_view::npos) next = attributes.size();
    std::string_view pair = attributes.substr(from, next - from);
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    if (pair.starts_with(kChangeAttribute) &&
        pair.substr(kChangeAttribute.size()).starts_with('=')) {
      out.append(attributes.substr(0, next));
      out.append(',');
      out.append(change);
      out.append(attributes.substr(next));
      return;
    }
    from = next + 1;
  }
  out.append(attributes);
  if (!attributes.ends_with(';')) out.append(';');
  out.append(kChangeAttribute);
  out.append('=');
  out.append(change);
}

}  // namespace fasplice
