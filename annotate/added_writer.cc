/*
 * Puts features that come with an insert into the output, either by rereading the added annotation
 * and passing its lines through the lifter, or by building one gene that spans the insert. Both
 * branches take their position from the edit's new start in the record's coordinate map, and both
 * count copies as they are written to choose an ID suffix. The counters, the source number and the
 * biotype naming carry over between calls, so one writer has to serve the whole pass.
 */
#include "annotate/added_writer.h"

#include <string_view>

#include "annotate/annotation_lines.h"
#include "annotate/feature_line.h"
#include "base/io/error.h"

namespace fasplice {
namespace {

// Feature lines read for the attribute names of the biotype before the default is taken.
constexpr int kLinesForBiotypeNaming = 1000;

}  // namespace

void AddedWriter::write(const Placement& placement) {
  out_.enter_record(placement.edited);
  // A last line without its line feed gets one, whether or not features follow it.
  out_.sorted.end_open_line();
  // Raised before either branch runs, so the first source is 1, and the lines of one copy share a
  // number that no other copy or generated gene has.
  ++sources_written_;
  if (placement.generated) {
    write_generated(placement);
  } else {
    write_copy(placement);
  }
}

void AddedWriter::write_copy(const Placement& placement) {
  const EditPlan& plan = lift_.plan;
  const EditedRecord& record = plan.edited[placement.edited];
  const RecordEdit& edit = record.edits[placement.edit];
  const std::string_view insert =
      plan.added_features_by_insert_name ? std::string_view(edit.insert_name) : "";
  // The count goes up first: the first copy gets no suffix and the third gets "_3". `where` only
  // views this string, so it must stay alive until the loop ends.
  const std::string suffix = copy_suffix(++copies_[std::string(insert)]);
  const AddedPlacement where{record.name,
                             roles_.map(placement.edited).edits()[placement.edit].new_start,
                             edit.insert_length, edit.reverse_complement, suffix};
  LineReader lines(*lift_.added_annotation);
  TextLine line;
  while (lines.next(line) && !starts_sequences(format_, line.text)) {
    if (!is_feature_line(line.text)) continue;
    if (plan.added_features_by_insert_name && first_column(line) != insert) continue;
    lifter_.read(line, lines.path());
    // The end comes from the line just read, so this has to follow read(), and it stops a feature
    // from spilling into the residues after the insert before anything of it is written.
    check_within_insert(lifter_.end(), edit, line.number);
    lifter_.check_added(where, sources_written_);
    lifter_.place_added(where, line.ending.empty() ? "\n" : line.ending, out_.sorted);
    ++out_.summary.added;
  }
}

void AddedWriter::write_generated(const Placement& placement) {
  const EditedRecord& record = lift_.plan.edited[placement.edited];
  const RecordEdit& edit = record.edits[placement.edit];
  if (!biotype_naming_) biotype_naming_ = biotype_naming();
  const std::uint64_t at = roles_.map(placement.edited).edits()[placement.edit].new_start;
  const std::string suffix = copy_suffix(++gene_copies_[edit.label]);
  const GeneratedGene gene{
      record.name, at,    at + edit.insert_length, edit.reverse_complement ? '-' : '+',
      edit.label,  suffix};
  if (integrity_ != nullptr) {
    const std::string gene_id = gene.gene_id(), transcript_id = gene.transcript_id();
    // A deque keeps its elements in place as it grows, so the pointers handed out for earlier
    // genes stay valid; a vector could move the strings.
    const std::string& what = generated_descriptions_.emplace_back(
        "the gene generated over an insert on record " + in_quotes(record.name) + ", named " +
        in_quotes(edit.label));
    integrity_->check({.type = "transcript",
                       .gene_id = gene_id,
                       .transcript_id = transcript_id,
                       .record = record.name,
                       .strand = gene.strand,
                       .source = sources_written_,
                       .id_suffix = {},
                       .path = &what,
                       .number = 0});
  }
  write_generated_gene(gene, format_, *biotype_naming_, out_.sorted.at(at));
  ++out_.summary.generated;
}

// GENCODE's gene_type or Ensembl's gene_biotype, as the annotation (else the added one) names it
// in its first lines; gene_biotype when neither does.
BiotypeNaming AddedWriter::biotype_naming() const {
  ByteSource* source = lift_.annotation != nullptr ? lift_.annotation : lift_.added_annotation;
  LineReader lines(*source);
  TextLine line;
  // Only feature lines use up the limit, so a long header does not end the search early.
  for (int read = 0; read < kLinesForBiotypeNaming && lines.next(line);) {
    if (!is_feature_line(line.text)) continue;
    ++read;
    // The whole line is searched, not parsed attributes. "gene_biotype" does not contain
    // "gene_type", so such a line falls through to the second test.
    if (line.text.find("gene_type") != std::string_view::npos ||
        line.text.find("transcript_type") != std::string_view::npos) {
      return BiotypeNaming::kType;
    }
    if (line.text.find("biotype") != std::string_view::npos) return BiotypeNaming::kBiotype;
  }
  return BiotypeNaming::kBiotype;
}

void AddedWriter::check_within_insert(std::uint64_t end, const RecordEdit& edit,
                                      std::uint64_t line_number) const {
  // An end equal to the length is allowed: with an insert of 300 residues, 300 passes and 301
  // throws.
  if (end > edit.insert_length) {
    throw_line_error(lift_.added_annotation->path(), line_number,
                     "the feature ends at " + std::to_string(end) +
                         ", past the end of the insert (" + std::to_string(edit.insert_length) +
                         " residues)");
  }
}

}  // namespace fasplice
