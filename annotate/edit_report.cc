#include "annotate/edit_report.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "annotate/annotation_format.h"
#include "annotate/annotation_lines.h"
#include "annotate/feature_attributes.h"
#include "annotate/feature_line.h"
#include "annotate/gff_lift.h"
#include "annotate/record_roles.h"

namespace fasplice {
namespace {

enum Effect : unsigned {
  kDeleted = 1u << 0,
  kSubstituted = 1u << 1,
  kTrimmed = 1u << 2,
  kSplit = 1u << 3,
  kContainsEdit = 1u << 4,
  kEditInIntron = 1u << 5,
  kFrameshift = 1u << 6,
  kStretched = 1u << 7,
};
constexpr const char* kEffectNames[] = {"deleted",    "substituted",       "trimmed",
                                        "split",      "contains the edit", "edit in an intron",
                                        "frameshift", "stretched"};

// The residues an edit removes, [start, end) from 0, and how many it puts in; a single edit whose
// start lies past its end removes none and puts its insert in at its start.
struct EditSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t inserted = 0;

  explicit EditSpan(const RecordEdit& edit)
      : start(edit.cut_start),
        end(std::max(edit.cut_start, edit.cut_end)),
        inserted(edit.insert_length) {}
  std::uint64_t removed() const { return end - start; }
  // Removes a residue of [a, b), or puts its insert in between two of them.
  bool touches(std::uint64_t a, std::uint64_t b) const {
    return removed() > 0 ? a < end && start < b : a < start && start < b;
  }
};

bool is_cds(std::string_view type) {
  return type.size() == 3 && ::strncasecmp(type.data(), "CDS", 3) == 0;
}

// What `edit` does to the feature [a, b) from 0; a container's "edit in an intron" is decided
// later, once every part the edit touches is known.
unsigned effects_on(const EditSpan& edit, std::uint64_t a, std::uint64_t b, bool part, bool cds,
                    bool stretch) {
  if (edit.removed() > 0 && edit.removed() == edit.inserted) return kSubstituted;
  if (edit.removed() > 0 && edit.start <= a && b <= edit.end) return kDeleted;
  unsigned effects = 0;
  const bool inside = edit.start > a && edit.end < b;
  if (edit.removed() > 0 && !inside) effects |= kTrimmed;
  const bool grows = inside && part && edit.inserted > 0;
  if (inside) effects |= !grows ? kContainsEdit : stretch ? kStretched : kSplit;
  // The residues of the feature that the edit removes (none for an insertion); a stretched part
  // holds the inserted ones as well.
  const std::uint64_t lost = std::min(b, edit.end) - std::max(a, edit.start);
  const std::uint64_t held = grows && stretch ? edit.inserted : 0;
  if (cds && (std::max(lost, held) - std::min(lost, held)) % 3 != 0) effects |= kFrameshift;
  return effects;
}

struct FeatureRow {
  std::string type, start, end;
  std::string gene_id, gene_name, transcript_id, transcript_name;
  std::string id, parents, name;  // GFF3, to find the gene and transcript
  bool part = false;
  unsigned effects = 0;
};

struct EditRow {
  const EditedRecord* record = nullptr;
  const RecordEdit* edit = nullptr;
  std::uint64_t new_start = 0;
  std::int64_t net_change = 0;
  std::vector<FeatureRow> features;
};

std::string or_dot(std::string_view text) { return text.empty() ? "." : std::string(text); }

FeatureRow gff_row(AnnotationFormat format, const GffLine& line) {
  FeatureRow row;
  row.type = line.type;
  row.start = std::to_string(line.start);
  row.end = std::to_string(line.end);
  row.part = is_structure_part(line.type);
  if (format == AnnotationFormat::kGtf) {
    const GtfNames names = read_gtf_names(line.attributes, true);
    row.gene_id = names.gene_id;
    row.gene_name = names.gene_name;
    row.transcript_id = names.transcript_id;
    row.transcript_name = names.transcript_name;
    return row;
  }
  row.id = attribute_value(format, line.attributes, "ID");
  row.name = attribute_value(format, line.attributes, "Name");
  row.parents = attribute_value(format, line.attributes, "Parent");
  return row;
}

// GFF3: each row's gene is its topmost ancestor among the touched features (containers hold
// their parts, so an edit that touches a part touches its ancestors too), its transcript the
// ancestor just below that.
void name_gff3_genes(std::vector<FeatureRow>& rows, std::set<std::string>& with_touched_parts) {
  std::unordered_map<std::string_view, const FeatureRow*> by_id;
  for (const FeatureRow& row : rows) {
    if (!row.id.empty()) by_id.emplace(row.id, &row);
  }
  const auto first_parent = [](const FeatureRow& row) {
    return std::string_view(row.parents).substr(0, row.parents.find(','));
  };
  for (FeatureRow& row : rows) {
    // A part shared by transcripts touches each of them.
    if (!row.part) continue;
    for_each_listed(row.parents,
                    [&](std::string_view parent) { with_touched_parts.emplace(parent); });
  }
  for (FeatureRow& row : rows) {
    std::vector<const FeatureRow*> line{&row};
    for (auto found = by_id.find(first_parent(row));
         found != by_id.end() && line.size() <= by_id.size();
         found = by_id.find(first_parent(*line.back()))) {
      line.push_back(found->second);
      if (row.part) with_touched_parts.insert(found->second->id);
    }
    const FeatureRow& gene = *line.back();
    row.gene_id = gene.id;
    row.gene_name = gene.name;
    if (line.size() >= 2) {
      row.transcript_id = line[line.size() - 2]->id;
      row.transcript_name = line[line.size() - 2]->name;
    }
  }
}

// Marks the containers over the edit that hold none of the parts it touches.
void find_edits_in_introns(AnnotationFormat format, std::vector<FeatureRow>& rows) {
  std::set<std::string> with_touched_parts;
  if (format == AnnotationFormat::kGff3) {
    name_gff3_genes(rows, with_touched_parts);
  } else {
    for (const FeatureRow& row : rows) {
      if (!row.part) continue;
      with_touched_parts.insert("gene\t" + row.gene_id);
      with_touched_parts.insert("transcript\t" + row.transcript_id);
    }
  }
  for (FeatureRow& row : rows) {
    if (row.part || row.effects != kContainsEdit) continue;
    std::string key = row.id;
    if (format == AnnotationFormat::kGtf) {
      key = row.transcript_id.empty() ? "gene\t" + row.gene_id : "transcript\t" + row.transcript_id;
    }
    if (!key.empty() && !with_touched_parts.contains(key)) row.effects = kEditInIntron;
  }
}

std::string effect_text(unsigned effects) {
  std::string text;
  for (std::size_t i = 0; i < std::size(kEffectNames); ++i) {
    if ((effects & (1u << i)) == 0) continue;
    if (!text.empty()) text += ',';
    text += kEffectNames[i];
  }
  return text;
}

std::vector<EditRow> edit_rows(const EditPlan& plan) {
  std::vector<EditRow> rows;
  for (const EditedRecord& record : plan.edited) {
    std::int64_t shift = 0;
    for (const RecordEdit& edit : record.edits) {
      const std::int64_t net =
          static_cast<std::int64_t>(edit.insert_length) -
          (static_cast<std::int64_t>(edit.cut_end) - static_cast<std::int64_t>(edit.cut_start));
      EditRow row;
      row.record = &record;
      row.edit = &edit;
      row.new_start = static_cast<std::uint64_t>(static_cast<std::int64_t>(edit.cut_start) + shift);
      row.net_change = net;
      rows.push_back(std::move(row));
      shift += net;
    }
  }
  return rows;
}

// Adds each feature line of an edited record to the rows of the edits that touch it.
void find_touched_features(const EditPlan& plan, ByteSource& annotation, std::vector<EditRow>& rows,
                           bool stretch) {
  const AnnotationFormat format = detect_annotation_format(annotation);
  const RecordRoles roles(plan);
  // The first row of each edited record: rows follow plan.edited, each record's edits in order.
  std::vector<std::size_t> first_row(plan.edited.size() + 1, 0);
  for (std::size_t i = 0; i < plan.edited.size(); ++i) {
    first_row[i + 1] = first_row[i] + plan.edited[i].edits.size();
  }
  GffLine gff;
  BedLine bed;
  EditedLines(annotation, format, roles)
      .for_each([&](const TextLine& line, const std::string& path, std::size_t edited) {
        std::uint64_t a = 0, b = 0;
        if (format == AnnotationFormat::kBed) {
          parse_bed_line(line.text, line.tabs, path, line.number, bed);
          a = bed.start;
          b = bed.end;
        } else {
          parse_gff_line(line.text, line.tabs, path, line.number, gff);
          a = gff.start - 1;
          b = gff.end;
        }
        const auto begin = rows.begin() + static_cast<std::ptrdiff_t>(first_row[edited]);
        const auto end = rows.begin() + static_cast<std::ptrdiff_t>(first_row[edited + 1]);
        // Edits that end at or before the feature's start cannot touch it.
        auto row = std::partition_point(
            begin, end, [&](const EditRow& r) { return EditSpan(*r.edit).end <= a; });
        for (; row != end && EditSpan(*row->edit).start < b; ++row) {
          const EditSpan span(*row->edit);
          if (!span.touches(a, b)) continue;
          FeatureRow feature;
          if (format == AnnotationFormat::kBed) {
            feature.type = "BED";
            feature.start = std::to_string(a);
            feature.end = std::to_string(b);
            if (bed.column_count > 3) feature.transcript_id = bed.columns[3];
          } else {
            feature = gff_row(format, gff);
          }
          feature.effects =
              effects_on(span, a, b, feature.part,
                         format != AnnotationFormat::kBed && is_cds(gff.type), stretch);
          row->features.push_back(std::move(feature));
        }
        return true;
      });
  for (EditRow& row : rows) find_edits_in_introns(format, row.features);
}

void append_edit(const EditRow& row, std::string& out) {
  const RecordEdit& edit = *row.edit;
  const char strand = !edit.has_insert() ? '.' : edit.reverse_complement ? '-' : '+';
  out += or_dot(edit.label) + '\t' + row.record->name + '\t' + std::to_string(edit.cut_start) +
         '\t' + std::to_string(edit.cut_end) + '\t' + std::to_string(row.new_start) + '\t' +
         std::to_string(row.new_start + edit.insert_length) + '\t' + strand + '\t' +
         std::to_string(row.net_change) + '\t';
}

}  // namespace

std::string edit_report(const EditPlan& plan, ByteSource* annotation, bool stretch) {
  std::vector<EditRow> rows = edit_rows(plan);
  if (annotation != nullptr) find_touched_features(plan, *annotation, rows, stretch);
  std::string out = kReportHeader;
  for (const EditRow& row : rows) {
    if (row.features.empty()) {
      append_edit(row, out);
      out += ".\t.\t.\t.\t.\t.\t.\t";
      out += annotation != nullptr ? "no feature\n" : "no annotation\n";
    }
    for (const FeatureRow& feature : row.features) {
      append_edit(row, out);
      for (const std::string* column :
           {&feature.type, &feature.start, &feature.end, &feature.gene_id, &feature.gene_name,
            &feature.transcript_id, &feature.transcript_name}) {
        out += or_dot(*column) + '\t';
      }
      out += effect_text(feature.effects) + '\n';
    }
  }
  // The VCF's records that the run leaves out: where they stand, and why.
  for (const SkippedVariant& skipped : plan.skipped_variants) {
    out += "VCF " + skipped.place + '\t' + skipped.contig + '\t' + std::to_string(skipped.start) +
           '\t' + std::to_string(skipped.end) +
           "\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\t.\tskipped: " + skipped.reason + '\n';
  }
  return out;
}

}  // namespace fasplice
