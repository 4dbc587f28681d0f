#include "annotate/gtf_integrity.h"

#include "annotate/feature_line.h"
#include "fasta/io/error.h"

namespace fasplice {
namespace {

std::string locus_text(std::string_view record, char strand) {
  return "record '" + std::string(record) + "', strand " + std::string(1, strand);
}

}  // namespace

void GtfIntegrity::check(const Line& line) {
  const std::string_view gene = attribute_value(line.attributes, "gene_id", true);
  const std::string_view transcript = attribute_value(line.attributes, "transcript_id", true);
  if (line.type == "exon" && (gene.empty() || transcript.empty())) {
    throw_line_error(*line.path, line.number,
                     std::string("the exon carries no ") +
                         (gene.empty() ? "gene_id" : "transcript_id") +
                         ": index builders need both on every exon");
  }
  if (!gene.empty()) check_id(genes_, "gene_id", gene, line);
  if (!transcript.empty()) check_id(transcripts_, "transcript_id", transcript, line);
}

void GtfIntegrity::check_id(Loci& loci, std::string_view key, std::string_view id,
                            const Line& line) {
  const bool same_id = loci.last != nullptr &&
                       loci.last_id.size() == id.size() + line.id_suffix.size() &&
                       loci.last_id.starts_with(id) && loci.last_id.ends_with(line.id_suffix);
  const Locus* locus = loci.last;
  if (!same_id) {
    loci.last_id.assign(id).append(line.id_suffix);
    locus = &loci.by_id
                 .try_emplace(loci.last_id, Locus{std::string(line.record), line.strand,
                                                  line.source, line.path, line.number})
                 .first->second;
    loci.last = locus;
  }
  if (locus->record == line.record && locus->strand == line.strand &&
      locus->source == line.source) {
    return;
  }
  const std::string where = locus->record != line.record || locus->strand != line.strand
                                ? locus_text(line.record, line.strand) + " against " +
                                      locus_text(locus->record, locus->strand)
                            : locus->source == 0 || line.source == 0
                                ? "one in the annotation, one written by the lift"
                                : "two copies written by the lift";
  const std::string before = locus->number > 0
                                 ? "'" + *locus->path + "' line " + std::to_string(locus->number)
                                 : *locus->path;
  const std::string here = line.number > 0 ? "" : *line.path + ": ";
  const std::string what = here + std::string(key) + " '" + loci.last_id + "' names two loci (" +
                           where + "; the other at " + before + "): every " + std::string(key) +
                           " must name one";
  if (line.number == 0) throw Error(what);
  throw_line_error(*line.path, line.number, what);
}

}  // namespace fasplice
