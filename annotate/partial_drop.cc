/*
 * Decides which features are dropped whole because an edit cuts a part of their transcript. find()
 * reads the edited records' lines up to twice: first to collect the cut transcripts and the genes
 * they belong to, then to strike out genes that keep another transcript. cut_of() afterwards
 * judges each line by the sets that are left, so find() has to be finished before it is called.
 * GTF lines name their gene and transcript directly, while GFF3 lines are linked through ID and
 * Parent.
 */
#include "annotate/partial_drop.h"

#include "annotate/feature_attributes.h"
#include "annotate/gff_lift.h"

namespace fasplice {

void PartialDrop::find(const EditedLines& lines) {
  const auto for_each_feature = [&](auto visit) {
    lines.for_each([&](const TextLine& line, const std::string& path, std::size_t edited) {
      if (line.tabs.count == 0) return true;
      return visit(parse_gff_line(line.text, line.tabs, path, line.number),
                   lines.roles().map(edited));
    });
  };
  for_each_feature([&](const GffLine& line, const CoordinateMap& map) {
    note_cut_parts(map, line);
    return true;
  });
  // Kept children can be told only once all cut transcripts are known, as a transcript's line may
  // come before its cut exon.
  if (!resolve_cut_transcripts()) return;
  for_each_feature([&](const GffLine& line, const CoordinateMap&) {
    note_kept_children(line);
    return pending();
  });
}

// Converts the 1-based, inclusive range to a half-open one: 21 to 30 becomes [20, 30). Also leaves
// the surviving pieces in `pieces_`, which cut_of() reads.
bool PartialDrop::met(const CoordinateMap& map, const GffLine& line) {
  if (is_whole_record_region(map, line)) return false;
  return map.pieces_of(line.start - 1, line.end, pieces_) == Passage::kMet;
}

std::string_view PartialDrop::attribute(const GffLine& line, std::string_view key) const {
  return attribute_value(format_, line.attributes, key);
}

bool PartialDrop::any_listed_in(std::string_view values, const Names& names) const {
  bool found = false;
  for_each_listed(values, [&](std::string_view value) { found = found || names.contains(value); });
  return found;
}

void PartialDrop::note_cut_parts(const CoordinateMap& map, const GffLine& line) {
  if (!met(map, line)) return;
  const bool part = is_structure_part(line.type);
  if (format_ == AnnotationFormat::kGtf) {
    const std::string_view transcript = attribute(line, "transcript_id");
    if (!part || transcript.empty()) return;
    cut_transcripts_.emplace(transcript);
    if (const std::string_view gene = attribute(line, "gene_id"); !gene.empty()) {
      genes_cut_.emplace(gene);
    }
    return;
  }
  // A GFF3 part names its transcript but not its gene, so the parents of containers that an edit
  // meets are kept for resolve_cut_transcripts().
  const std::string_view parents = attribute(line, "Parent");
  if (part) {
    for_each_listed(parents, [&](std::string_view parent) { cut_transcripts_.emplace(parent); });
    return;
  }
  const std::string_view id = attribute(line, "ID");
  if (id.empty()) return;
  met_containers_.emplace(id, parents);
  // Stays a candidate only until some line names it as Parent.
  if (parents.empty()) lone_candidates_.emplace(id);
}

bool PartialDrop::resolve_cut_transcripts() {
  // A cut part lies inside its transcript, so the edit meets the transcript too.
  for (const std::string& transcript : cut_transcripts_) {
    const auto found = met_containers_.find(transcript);
    if (found == met_containers_.end()) continue;
    for_each_listed(found->second, [&](std::string_view gene) { genes_cut_.emplace(gene); });
  }
  met_containers_ = {};
  return pending();
}

void PartialDrop::note_kept_children(const GffLine& line) {
  if (format_ == AnnotationFormat::kGtf) {
    const auto gene = genes_cut_.find(attribute(line, "gene_id"));
    if (gene == genes_cut_.end()) return;
    const std::string_view transcript = attribute(line, "transcript_id");
    if (!transcript.empty() && !cut_transcripts_.contains(transcript)) genes_cut_.erase(gene);
    return;
  }
  const std::string_view parents = attribute(line, "Parent");
  if (parents.empty()) return;
  // A child that is neither a part nor a cut transcript is a transcript that its gene keeps.
  const bool kept_transcript =
      !is_structure_part(line.type) && !cut_transcripts_.contains(attribute(line, "ID"));
  // Any child ends a parent's candidacy as a lone feature, but only a kept transcript saves a
  // gene: with t1 cut and t2 not, t2's line takes their gene out of `genes_cut_`.
  for_each_listed(parents, [&](std::string_view parent) {
    if (const auto lone = lone_candidates_.find(parent); lone != lone_candidates_.end()) {
      lone_candidates_.erase(lone);
    }
    if (!kept_transcript) return;
    if (const auto gene = genes_cut_.find(parent); gene != genes_cut_.end()) genes_cut_.erase(gene);
  });
}

Cut PartialDrop::cut_of(const CoordinateMap& map, const GffLine& line) {
  const bool cut = met(map, line);
  const bool any_held = !cut_transcripts_.empty() || !genes_cut_.empty();
  // With no edit met and no name held, nothing can drop the line, so its attributes need not be
  // read.
  if (!cut && !any_held) return Cut::kNone;
  bool drop = false;
  if (format_ == AnnotationFormat::kGtf) {
    const std::string_view transcript = attribute(line, "transcript_id");
    if (!transcript.empty()) {
      drop = cut_transcripts_.contains(transcript);
    } else {
      // A cut gene line by itself is no reason to drop it: its gene must have lost its
      // transcripts.
      drop = genes_cut_.contains(attribute(line, "gene_id")) || (cut && line.type != "gene");
    }
  } else {
    const std::string_view id = attribute(line, "ID");
    const std::string_view parents = attribute(line, "Parent");
    drop = cut_transcripts_.contains(id) || genes_cut_.contains(id) ||
           any_listed_in(parents, cut_transcripts_);
    // A cut feature without a parent is dropped on its own account if it is a part, has no ID, or
    // has no children.
    if (!drop && cut && parents.empty()) {
      drop = is_structure_part(line.type) || id.empty() || lone_candidates_.contains(id);
    }
  }
  if (!drop) return Cut::kNone;
  // `pieces_` belongs to this line only if `cut` is true, hence the order of the test. An
  // untouched exon of a cut transcript gives kPart.
  return cut && pieces_.empty() ? Cut::kWhole : Cut::kPart;
}

}  // namespace fasplice
