/*
 * Rewrites GFF3 and GTF feature lines for an edited record and reports whether each came out
 * unchanged, shifted, changed or removed. read() parses a line into line_, and the checks, lift()
 * and place_added() work on that line, so it must come first. lift() takes the surviving pieces
 * from the CoordinateMap, turns them into parts for structure features or one span for others, and
 * passes them to write(), which copies untouched columns in bulk. Scratch members such as pieces_,
 * parts_ and change_ are overwritten from line to line, while the frameshift counts keep growing.
 */
#include "annotate/gff_lift.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "annotate/feature_attributes.h"

namespace fasplice {
namespace {

bool same_ignoring_case(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char x, char y) {
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char first.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The phase of a coding part after `removed` residues at its 5' end: the residues to skip to
// the next codon of the old reading frame.
std::string_view phase_after(std::string_view phase, std::uint64_t removed) {
  // Anything but a plain 0, 1 or 2, such as the "." of a feature without a phase, passes through
  // untouched.
  if (phase != "0" && phase != "1" && phase != "2") return phase;
  static constexpr std::string_view kPhases[] = {"0", "1", "2"};
  const std::uint64_t old_phase = static_cast<std::uint64_t>(phase[0] - '0');
  // Adding 3 before subtracting keeps the unsigned value from wrapping below zero. With phase 0
  // and 10 residues removed, (0 + 3 - 1) % 3 gives 2: two more residues finish the broken codon.
  return kPhases[(old_phase + 3 - removed % 3) % 3];
}

}  // namespace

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

bool is_whole_record_region(const CoordinateMap& map, const GffLine& line) {
  return line.start == 1 && line.end == map.old_length() && same_ignoring_case(line.type, "region");
}

GffLifter::GffLifter(AnnotationFormat format, GtfIntegrity* integrity, bool stretch_parts,
                     bool mark_frameshifts)
    : format_(format),
      integrity_(integrity),
      stretch_parts_(stretch_parts),
      mark_frameshifts_(mark_frameshifts),
      drop_(format) {}

// The path is kept by address, not copied, and the integrity checker stores the same pointer in
// its loci, so the string must outlive both.
void GffLifter::read(const TextLine& line, const std::string& path) {
  parse_gff_line(line.text, line.tabs, path, line.number, line_);
  path_ = &path;
  number_ = line.number;
}

void GffLifter::check_own(const GtfNames& names) {
  if (integrity_ == nullptr) return;
  integrity_->check({.type = line_.type,
                     .gene_id = names.gene_id,
                     .transcript_id = names.transcript_id,
                     .record = line_.seqid,
                     .strand = line_.strand,
                     .source = 0,
                     .id_suffix = {},
                     .path = path_,
                     .number = number_});
}

// The names come from the line as read, without the suffix; the checker appends id_suffix itself.
// The strand is the one the feature will be written with, so a reverse-complemented placement is
// compared by its flipped strand.
void GffLifter::check_added(const AddedPlacement& placement, std::size_t source) {
  if (integrity_ == nullptr) return;
  const GtfNames ids = read_gtf_names(line_.attributes, false);
  integrity_->check(
      {.type = line_.type,
       .gene_id = ids.gene_id,
       .transcript_id = ids.transcript_id,
       .record = placement.record,
       .strand = placement.reverse_complement ? opposite_strand(line_.strand) : line_.strand,
       .source = source,
       .id_suffix = placement.id_suffix,
       .path = path_,
       .number = number_});
}

template <typename Out>
void GffLifter::write(const GffLine& line, std::string_view seqid, std::uint64_t a, std::uint64_t b,
                      std::string_view phase, std::string_view change, std::string_view ending,
                      Out& out, char strand, std::string_view attributes) const {
  // This compares addresses, not text: callers that stay on the line's own record pass line.seqid
  // itself, while an added feature brings the record name of its placement.
  if (seqid.data() == line.seqid.data()) {
    out.append(line.up_to_start);  // the line's own record: its first columns in one piece
  } else {
    out.append(seqid);
    out.append('\t');
    out.append(line.source_and_type);
  }
  // The span [a, b) counts from 0 and the file from 1 with an inclusive end, so only the start
  // needs adjusting: [9, 20) is written as 10 and 20.
  out.append_number(a + 1);
  out.append('\t');
  out.append_number(b);
  // With no change to note and the same phase, the rest of the line is copied as it stands. The
  // strand and attributes arguments are not looked at here, so a caller that passes them must also
  // pass a change, as place_added() does with "inserted".
  if (change.empty() && phase == line.phase) {
    out.append(line.after_end);
  } else {
    out.append('\t');
    if (strand == 0 || strand == line.strand) {
      out.append(line.score_and_strand);
    } else {
      // The strand is the last character of this slice, so dropping one character keeps the score
      // and its tab.
      out.append(line.score_and_strand.substr(0, line.score_and_strand.size() - 1));
      out.append(strand);
    }
    out.append('\t');
    out.append(phase);
    out.append('\t');
    // A null data pointer means that the argument was left at its default, which keeps an empty
    // attribute text that was really passed distinct from none given.
    write_attributes(attributes.data() == nullptr ? line.attributes : attributes, change, out);
  }
  out.append(ending);
}

template <typename Out>
void GffLifter::write_attributes(std::string_view attributes, std::string_view change,
                                 Out& out) const {
  if (change.empty()) {
    out.append(attributes);
    return;
  }
  const bool none = attributes.empty() || attributes == ".";
  if (format_ == AnnotationFormat::kGtf) {
    while (!attributes.empty() && attributes.back() == ' ') attributes.remove_suffix(1);
    // GTF attributes each end in a semicolon, so one is supplied when the old text lacks it.
    // Trailing spaces are already gone, or they would hide a semicolon from this test.
    if (!none) {
      out.append(attributes);
      out.append(attributes.ends_with(';') ? " " : "; ");
    }
    append_attribute(format_, kChangeAttribute, change, out);
    out.append(';');
    return;
  }
  if (none) {
    append_attribute(format_, kChangeAttribute, change, out);
    return;
  }
  // A feature lifted before already carries the attribute: the new change joins its values.
  if (const auto lifted_before = find_attribute(format_, attributes, kChangeAttribute)) {
    // The value found is a view into attributes, so pointer arithmetic gives the offset just past
    // it. With "trimmed" as the change, "ID=x;lift_change=split;Note=y" becomes
    // "ID=x;lift_change=split,trimmed;Note=y".
    const std::size_t end =
        static_cast<std::size_t>(lifted_before->data() + lifted_before->size() - attributes.data());
    out.append(attributes.substr(0, end));
    out.append(',');
    out.append(change);
    out.append(attributes.substr(end));
    return;
  }
  out.append(attributes);
  if (!attributes.ends_with(';')) out.append(';');
  append_attribute(format_, kChangeAttribute, change, out);
}

LiftOutcome GffLifter::lift(const CoordinateMap& map, const TextLine& text, SortedOutput& out) {
  const GffLine& line = line_;
  const std::string_view original = text.text, ending = text.ending;
  const std::uint64_t a = line.start - 1, b = line.end;
  const bool minus = line.strand == '-';
  // Tested before any pieces are taken, because the region must cover the new record from end to
  // end, including residues added or removed at its edges.
  if (is_whole_record_region(map, line)) {
    if (map.new_length() == 0) return LiftOutcome::kRemoved;
    write(line, line.seqid, 0, map.new_length(), line.phase, "contains_edit", ending, out.at(0));
    return LiftOutcome::kChanged;
  }
  const Passage passage = map.pieces_of(a, b, pieces_);
  const bool substituted = map.substituted(a, b);
  // Nothing moved and nothing was substituted, so the original text goes out byte for byte instead
  // of being rebuilt.
  if (passage == Passage::kBefore && !substituted) {
    OutputBuffer& unchanged = out.at(a);
    unchanged.append(original);
    unchanged.append(ending);
    return LiftOutcome::kUnchanged;
  }
  // The feature meets no edit that cuts it, so its single piece holds the new position. A
  // substitution still has to be marked, even if the position is the same.
  if (passage != Passage::kMet) {
    const std::string_view change = substituted ? "contains_edit" : "";
    write(line, line.seqid, pieces_[0].new_start, pieces_[0].new_end(), line.phase, change, ending,
          out.at(pieces_[0].new_start));
    return substituted ? LiftOutcome::kChanged : LiftOutcome::kShifted;
  }
  // The feature met an edit and no residue of it is left. Returning here also guarantees that
  // front() and back() below have an element.
  if (pieces_.empty()) return LiftOutcome::kRemoved;
  const KeptPiece &first = pieces_.front(), &last = pieces_.back();
  const bool start_cut = first.old_start != a, end_cut = last.old_end != b;
  // The old reading frame: residues skipped from the feature's 5' end to a part's 5' end.
  const auto phase_of = [&](const LiftedPart& part) {
    // The 5' end lies at b on the minus strand and at a otherwise. For a minus feature [100, 200)
    // cut to [100, 190), 10 residues are gone from the 5' end, and phase 0 becomes 2.
    return phase_after(line.phase, minus ? b - part.old_end : part.old_start - a);
  };
  if (!is_structure_part(line.type)) {
    // A single piece without a substitution can only have lost residues at its ends, hence plain
    // "trimmed". Several pieces mean that an edit lies between them.
    const bool holds_edit = pieces_.size() > 1 || substituted;
    const std::string_view change = !holds_edit            ? "trimmed"
                                    : start_cut || end_cut ? "contains_edit,trimmed"
                                                           : "contains_edit";
    const LiftedPart whole{first.old_start, last.old_end, first.new_start, last.new_end()};
    write(line, line.seqid, whole.new_start, whole.new_end, phase_of(whole), change, ending,
          out.at(whole.new_start));
    return LiftOutcome::kChanged;
  }
  // The parts must be built before the frame test, which adds up their new lengths.
  join_parts(map);
  const bool frameshift = shifts_frame(line.type, b - a);
  if (frameshift) note_frameshift();
  for (const LiftedPart& part : parts_) {
    // Only the outer parts can touch a cut end of the feature; the inner borders come from the
    // split. A lone part is both first and last and answers for both ends.
    const bool cut =
        (&part == &parts_.front() && start_cut) || (&part == &parts_.back() && end_cut);
    change_.clear();
    const auto mark = [&](std::string_view value) {
      if (!change_.empty()) change_ += ',';
      change_ += value;
    };
    if (parts_.size() > 1) mark("split");
    if (part.holds_edit) mark("contains_edit");
    if (cut) mark("trimmed");
    if (frameshift) mark("frameshift");
    // Every part but the last ends its line even where the file's last line has no line end.
    const std::string_view part_ending = &part != &parts_.back() && ending.empty() ? "\n" : ending;
    // Lines still to come start at or after the first part: the others wait for them to pass.
    out.put(part.new_start, parts_.front().new_start, [&](auto& to) {
      write(line, line.seqid, part.new_start, part.new_end, phase_of(part), change_, part_ending,
            to);
    });
  }
  return LiftOutcome::kChanged;
}

void GffLifter::join_parts(const CoordinateMap& map) {
  parts_.clear();
  for (const KeptPiece& piece : pieces_) {
    // Nothing put in between (the residues between them are deleted): the part shrinks; with
    // stretch_parts_ it spans what is put in as well.
    if (!parts_.empty() && (stretch_parts_ || parts_.back().new_end == piece.new_start)) {
      // The old range grows over the deleted residues as well, so the phase is still measured from
      // the true outer ends. For [10, 40) losing [20, 24), the pieces land on [10, 20) and [20,
      // 36) and join into [10, 36).
      parts_.back().old_end = piece.old_end;
      parts_.back().new_end = piece.new_end();
      parts_.back().holds_edit = true;
      continue;
    }
    parts_.push_back({piece.old_start, piece.old_end, piece.new_start, piece.new_end()});
  }
  // Substitutions are looked up after joining, by old coordinates, so each mark goes to the part
  // that covers the substituted residue.
  for (LiftedPart& part : parts_) {
    part.holds_edit = part.holds_edit || map.substituted(part.old_start, part.old_end);
  }
}

bool GffLifter::shifts_frame(std::string_view type, std::uint64_t old_length) const {
  if (!mark_frameshifts_ || !same_ignoring_case(type, "CDS")) return false;
  std::uint64_t new_length = 0;
  for (const LiftedPart& part : parts_) new_length += part.new_end - part.new_start;
  // Lengths are unsigned, so the smaller is taken from the larger. A CDS of 30 residues with 4
  // inserted still sums to 30 when split, but to 34 when stretched, and only the latter shifts the
  // frame.
  return (std::max(old_length, new_length) - std::min(old_length, new_length)) % 3 != 0;
}

void GffLifter::note_frameshift() {
  const bool gtf = format_ == AnnotationFormat::kGtf;
  const std::string_view transcripts =
      attribute_value(format_, line_.attributes, gtf ? "transcript_id" : "Parent");
  const auto note = [&](std::string_view transcript) {
    // The set counts a transcript once however many of its CDS lines are marked. The transparent
    // comparator looks up the view directly, so a string is built only for a new name.
    if (!frameshifted_.contains(transcript)) frameshifted_.emplace(transcript);
  };
  if (transcripts.empty()) {
    // lift() calls this once per line read, so a CDS written as several parts still adds one here.
    ++frameshifts_without_transcript_;
  } else if (gtf) {
    note(transcripts);
  } else {
    for_each_listed(transcripts, note);
  }
}

void GffLifter::place_added(const AddedPlacement& placement, std::string_view ending,
                            SortedOutput& out) {
  const GffLine& line = line_;
  const std::uint64_t a = placement.at + placement.placed_start(line.start - 1, line.end);
  std::string_view attributes = line.attributes;
  // The suffixed text is built in attributes_, and the view is then pointed at it; the buffer must
  // stay untouched until the line is written.
  if (!placement.id_suffix.empty()) {
    attributes_.clear();
    append_with_id_suffix(format_, attributes, placement.id_suffix, attributes_);
    attributes = attributes_;
  }
  out.put(a, placement.least_start_to_come(a), [&](auto& to) {
    // The line's end is inclusive, so start 5 and end 8 make 4 residues. The feature is placed
    // whole, which is why its phase carries over.
    write(line, placement.record, a, a + (line.end - line.start + 1), line.phase, "inserted",
          ending, to, placement.reverse_complement ? opposite_strand(line.strand) : line.strand,
          attributes);
  });
}

}  // namespace fasplice
