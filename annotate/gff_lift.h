#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "annotate/added_placement.h"
#include "annotate/annotation_format.h"
#include "annotate/feature_lifter.h"
#include "annotate/feature_line.h"
#include "annotate/gtf_integrity.h"
#include "annotate/lift_outcome.h"
#include "annotate/partial_drop.h"
#include "annotate/sorted_output.h"
#include "edit/coordinate_map.h"

namespace fasplice {

// The attribute that every lifted GFF3 or GTF feature changed other than by a shift carries:
// "trimmed" (residues at one end removed), "split" (one of the two parts around the insert),
// "contains_edit" (a container such as a gene, or a whole-record region, that the edit lies in; a
// feature over a substitution; a part shrunk by a deletion inside it, or stretched over an edit
// with PartialFeatures::kStretch), "inserted" (a feature of the added annotation), "frameshift" (a
// CDS whose length changes by other than a multiple of 3).
// A feature that more than one applies to carries them all, joined by commas.
inline constexpr std::string_view kChangeAttribute = "lift_change";

// A part of a transcript's structure, by its type (any letter case): split around an insert
// (stretched over it only with PartialFeatures::kStretch); shrunk where a deletion lies inside it.
bool is_structure_part(std::string_view type);

// A "region" feature that covers the whole old record: it covers the whole new one.
bool is_whole_record_region(const CoordinateMap& map, const GffLine& line);

// Lifts GFF3 or GTF features of an edited record into the new one. A feature is [a, b) from 0
// (a = start - 1, b = end); CoordinateMap gives the stretches of it between the edits it meets. A
// part of a transcript's structure (exon, CDS, UTRs, start and stop codons, selenocysteine) is
// cut into those stretches, each under the same parent and marked "split" (or "trimmed" when only
// one is left); stretches that nothing is put in between (a deletion inside the part) stay one
// line, marked "contains_edit". Substitutions move nothing: a feature over one keeps its
// positions and is marked "contains_edit". With `mark_frameshifts`, a CDS whose length changes by
// other than a multiple of 3 is marked "frameshift" on each of its lines. Any other feature (gene,
// transcript, mRNA, ...) runs from its first stretch to its last, over the edits between
// ("contains_edit"; "trimmed" where an end is cut). A "region" that covers the whole record covers
// the whole new record. Where a part loses residues at its 5' end (by strand; '+' unless '-'), its
// phase is recomputed from the old reading frame. The parts after the first go out when the lines
// that follow have passed their start (SortedOutput). Added features are marked "inserted". Cut
// transcripts are PartialDrop's; GTF lines are checked by `integrity` (null for GFF3). With
// `stretch_parts` (PartialFeatures::kStretch), a part stays one line over the edits inside it, as
// a container does ("contains_edit"), inserted residues counting towards a frameshift.
class GffLifter final : public FeatureLifter {
 public:
  GffLifter(AnnotationFormat format, GtfIntegrity* integrity, bool stretch_parts = false,
            bool mark_frameshifts = false);

  void read(const TextLine& line, const std::string& path) override;
  std::uint64_t start() const override { return line_.start - 1; }
  std::uint64_t end() const override { return line_.end; }
  void find_cut_features(const EditedLines& lines) override { drop_.find(lines); }
  Cut cut_of(const CoordinateMap& map) override { return drop_.cut_of(map, line_); }
  LiftOutcome lift(const CoordinateMap& map, const TextLine& text, SortedOutput& out) override;
  void check_own(const GtfNames& names) override;
  void check_added(const AddedPlacement& placement, std::size_t source) override;
  void place_added(const AddedPlacement& placement, std::string_view ending,
                   SortedOutput& out) override;

  // The transcripts (GTF transcript_id, GFF3 Parent) of the CDS lines marked "frameshift" so
  // far, a CDS without one counting on its own.
  std::uint64_t frameshifted_transcripts() const {
    return frameshifted_.size() + frameshifts_without_transcript_;
  }

 private:
  // A part as it is written: old residues [old_start, old_end), new [new_start, new_end).
  struct LiftedPart {
    std::uint64_t old_start = 0;
    std::uint64_t old_end = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_end = 0;
    bool holds_edit = false;  // a deletion or a substitution (stretched: any edit) lies inside it
  };

  // parts_ from pieces_: pieces that abut in the new record join, and all of them with
  // stretch_parts_.
  void join_parts(const CoordinateMap& map);
  // Whether a line of `type` and `old_length` residues written as parts_ is a CDS whose length
  // changes by other than a multiple of 3.
  bool shifts_frame(std::string_view type, std::uint64_t old_length) const;
  // Counts the transcripts of the line read among the frameshifted ones.
  void note_frameshift();

  // To the output or to a held line (see SortedOutput).
  template <typename Out>
  void write(const GffLine& line, std::string_view seqid, std::uint64_t a, std::uint64_t b,
             std::string_view phase, std::string_view change, std::string_view ending, Out& out,
             char strand = 0, std::string_view attributes = {}) const;
  template <typename Out>
  void write_attributes(std::string_view attributes, std::string_view change, Out& out) const;

  AnnotationFormat format_;
  GtfIntegrity* integrity_;
  bool stretch_parts_;
  bool mark_frameshifts_;
  PartialDrop drop_;
  // The line read, in the file `path_`.
  GffLine line_;
  const std::string* path_ = nullptr;
  std::uint64_t number_ = 0;
  // Reused from line to line.
  std::vector<KeptPiece> pieces_;
  std::vector<LiftedPart> parts_;
  std::string attributes_;
  std::string change_;
  std::set<std::string, std::less<>> frameshifted_;
  std::uint64_t frameshifts_without_transcript_ = 0;
};

}  // namespace fasplice
