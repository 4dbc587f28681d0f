/*
 * Refuses GTF lines whose gene_id or transcript_id would name more than one locus, a locus being a
 * record and strand. check() sends lines with source 0 to a comparison with the run of equal ids
 * just before, and those with another source to maps of every id written so far. Both end in
 * refuse(), which throws with the two places named.
 */
#include "annotate/gtf_integrity.h"

#include "annotate/feature_line.h"
#include "base/io/error.h"

namespace fasplice {
namespace {

std::string locus_text(std::string_view record, char strand) {
  std::string text = "record " + in_quotes(record);
  text.append(", strand ");
  text.push_back(strand);
  return text;
}

}  // namespace

void GtfIntegrity::check(const Line& line) {
  const std::string_view gene = line.gene_id, transcript = line.transcript_id;
  // Other feature types may lack either id; the comparisons below then skip the empty one.
  if (line.type == "exon" && (gene.empty() || transcript.empty())) {
    throw_line_error(*line.path, line.number,
                     std::string("the exon carries no ") +
                         (gene.empty() ? "gene_id" : "transcript_id") +
                         ": index builders need both on every exon");
  }
  if (line.source == 0) {
    if (!gene.empty()) check_run(gene_run_, "gene_id", gene, line);
    if (!transcript.empty()) check_run(transcript_run_, "transcript_id", transcript, line);
    return;
  }
  if (!gene.empty()) check_written(written_genes_, "gene_id", gene, line);
  if (!transcript.empty()) check_written(written_transcripts_, "transcript_id", transcript, line);
}

void GtfIntegrity::check_run(Run& run, std::string_view key, std::string_view id,
                             const Line& line) {
  // Only the latest id is remembered, so memory stays constant. A different id starts a new run
  // and replaces the locus.
  if (id == run.id) {
    if (run.locus.record == line.record && run.locus.strand == line.strand) return;
    refuse(key, run.id, run.locus, line);
  }
  run.id.assign(id);
  run.locus.record.assign(line.record);
  run.locus.strand = line.strand;
  run.locus.path = line.path;
  run.locus.number = line.number;
}

void GtfIntegrity::check_written(std::unordered_map<std::string, Locus>& loci, std::string_view key,
                                 std::string_view id, const Line& line) {
  std::string written(id);
  written.append(line.id_suffix);
  // The key is the id as written, suffix included: "g1" with suffix "_2" is looked up as "g1_2".
  // try_emplace leaves an existing entry alone, so later lines are compared with the first one.
  const auto [found, added] = loci.try_emplace(
      written, Locus{std::string(line.record), line.strand, line.source, line.path, line.number});
  const Locus& locus = found->second;
  if (added ||
      (locus.record == line.record && locus.strand == line.strand && locus.source == line.source)) {
    return;
  }
  refuse(key, written, locus, line);
}

void GtfIntegrity::refuse(std::string_view key, const std::string& id, const Locus& other,
                          const Line& line) {
  // If record and strand agree, only the source can differ, which means two placed copies share an
  // id.
  const std::string where = other.record != line.record || other.strand != line.strand
                                ? locus_text(line.record, line.strand) + " against " +
                                      locus_text(other.record, other.strand)
                                : "two copies written by the lift";
  // Number 0 stands for a locus without a line of its own, so just the path is named.
  const std::string before = other.number > 0 ? file_line(*other.path, other.number) : *other.path;
  std::string what = std::string(key) + " " + in_quotes(id) + " names two loci (" + where +
                     "; the other at " + before + "): every " + std::string(key) + " must name one";
  if (line.number > 0) throw_line_error(*line.path, line.number, what);
  throw Error(*line.path + ": " + what);
}

}  // namespace fasplice
