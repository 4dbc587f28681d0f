#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "annotate/annotation_format.h"
#include "annotate/annotation_lines.h"
#include "annotate/feature_line.h"
#include "annotate/lift_outcome.h"
#include "edit/coordinate_map.h"

namespace fasplice {

// The rule that drops cut transcripts whole, for GFF3 and GTF lines of edited records. A
// transcript is cut when an edit removes residues of one of its parts (exon, CDS, UTRs, start and
// stop codons, selenocysteine) or falls strictly inside one; an edit between its parts only
// stretches it. A cut transcript goes with every line that belongs to it: GTF lines by
// transcript_id; GFF3 the line of its ID and the lines whose Parent names it. Its gene goes with
// it only when it has no transcript that is not cut: GTF lines without transcript_id by gene_id,
// GFF3 the line whose ID the transcript's Parent names. A part without a transcript, and a
// feature that belongs to nothing and holds nothing (GFF3 without Parent and without children,
// GTF without transcript_id other than a gene), goes on its own when cut.
//
// Fed in three passes over the annotation: note_cut_parts() for every line of the edited records,
// then, where resolve_cut_transcripts() asks for it, note_kept_children() until pending() turns
// false (find() makes both passes), then cut_of() for each line as it is written. Only the IDs of
// features that the edits meet are held.
class PartialDrop {
 public:
  explicit PartialDrop(AnnotationFormat format) : format_(format) {}

  // The first passes: the transcripts that the edits cut, then the genes that keep another
  // transcript. A line without tabs is left to the writing pass, which names what is wrong
  // with it.
  void find(const EditedLines& lines);

  void note_cut_parts(const CoordinateMap& map, const GffLine& line);
  // True when a second pass must look for other transcripts of the genes of cut transcripts, or
  // for children of lone-looking GFF3 features that the edits meet.
  bool resolve_cut_transcripts();
  void note_kept_children(const GffLine& line);
  bool pending() const { return !genes_cut_.empty() || !lone_candidates_.empty(); }

  // Cut::kNone for a line lifted as usual; otherwise the line goes to the unmapped file, and
  // Cut::kWhole says that no residue of its own is left.
  Cut cut_of(const CoordinateMap& map, const GffLine& line);

 private:
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  using Names = std::unordered_set<std::string, Hash, std::equal_to<>>;

  // Whether an edit removes residues of the line or falls strictly inside it (a whole-record
  // region never counts); pieces_ then holds what is left.
  bool met(const CoordinateMap& map, const GffLine& line);
  std::string_view attribute(const GffLine& line, std::string_view key) const;
  bool any_listed_in(std::string_view values, const Names& names) const;

  AnnotationFormat format_;
  Names cut_transcripts_;
  // Genes of cut transcripts; after the second pass, those without another transcript.
  Names genes_cut_;
  // GFF3 features met by an edit without a Parent: lone unless a line names them as its Parent.
  Names lone_candidates_;
  // GFF3 features met by an edit, but no parts: ID to the Parent list (first pass only).
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> met_containers_;
  std::vector<KeptPiece> pieces_;
};

}  // namespace fasplice
