/*
 * Writes the gene that stands for an insert without features of its own. write_generated_gene()
 * picks the writer by format: GTF and GFF3 get three lines over the same residues, each made by
 * write_columns() and then its attributes, and BED gets one line. The IDs come from GeneratedGene,
 * so that the lines of one gene refer to each other by the same text.
 */
#include "annotate/generated_gene.h"

#include <algorithm>

#include "annotate/feature_attributes.h"
#include "annotate/gff_lift.h"

namespace fasplice {
namespace {

constexpr std::string_view kSource = "fasplice";

void write_columns(const GeneratedGene& gene, std::string_view type, OutputBuffer& out) {
  out.append(gene.record);
  out.append('\t');
  out.append(kSource);
  out.append('\t');
  out.append(type);
  out.append('\t');
  // Counting moves from 0 to 1 here, and the exclusive end is the inclusive one as it stands: [20,
  // 25) is written 21 and 25.
  out.append_number(gene.start + 1);
  out.append('\t');
  out.append_number(gene.end);
  out.append("\t.\t");
  out.append(gene.strand);
  out.append("\t.\t");
}

// Ends in "; ", so another pair must follow; the last one of a line goes through
// append_attribute() with its own ending.
void gtf_pair(std::string_view key, std::string_view value, OutputBuffer& out) {
  append_attribute(AnnotationFormat::kGtf, key, value, out);
  out.append("; ");
}

// A GFF3 attribute and the ';' after it.
void gff3_pair(std::string_view key, std::string_view value, OutputBuffer& out) {
  append_attribute(AnnotationFormat::kGff3, key, value, out);
  out.append(';');
}

void write_gtf(const GeneratedGene& gene, BiotypeNaming naming, OutputBuffer& out) {
  const bool type_naming = naming == BiotypeNaming::kType;
  const std::string gene_id = gene.gene_id();
  const std::string transcript_id = gene.transcript_id();
  for (std::string_view type : {"gene", "transcript", "exon"}) {
    write_columns(gene, type, out);
    gtf_pair("gene_id", gene_id, out);
    if (type != "gene") gtf_pair("transcript_id", transcript_id, out);
    gtf_pair("gene_name", gene.name, out);
    gtf_pair(type_naming ? "gene_type" : "gene_biotype", kGeneratedBiotype, out);
    if (type != "gene") {
      // The name of the transcript is its ID, so a second copy reads "GFP_2.t1" here while its
      // gene_name stays "GFP".
      gtf_pair("transcript_name", transcript_id, out);
      gtf_pair(type_naming ? "transcript_type" : "transcript_biotype", kGeneratedBiotype, out);
    }
    if (type == "exon") gtf_pair("exon_number", "1", out);
    append_attribute(AnnotationFormat::kGtf, kChangeAttribute, "inserted", out);
    out.append(";\n");
  }
}

void write_gff3(const GeneratedGene& gene, BiotypeNaming naming, OutputBuffer& out) {
  const std::string gene_id = gene.gene_id();
  const std::string transcript_id = gene.transcript_id();
  const bool type_naming = naming == BiotypeNaming::kType;
  // With kBiotype the gene and the mRNA share the key "biotype"; `type_key` counts only for kType.
  const auto biotype = [&](std::string_view type_key) {
    gff3_pair(type_naming ? type_key : "biotype", kGeneratedBiotype, out);
  };
  const auto inserted = [&] {
    append_attribute(AnnotationFormat::kGff3, kChangeAttribute, "inserted", out);
    out.append('\n');
  };
  write_columns(gene, "gene", out);
  gff3_pair("ID", gene_id, out);
  gff3_pair("Name", gene.name, out);
  biotype("gene_type");
  inserted();
  write_columns(gene, "mRNA", out);
  gff3_pair("ID", transcript_id, out);
  gff3_pair("Parent", gene_id, out);
  gff3_pair("Name", transcript_id, out);
  biotype("transcript_type");
  inserted();
  write_columns(gene, "exon", out);
  gff3_pair("ID", transcript_id + ".exon1", out);
  gff3_pair("Parent", transcript_id, out);
  inserted();
}

}  // namespace

void write_generated_gene(const GeneratedGene& gene, AnnotationFormat format, BiotypeNaming naming,
                          OutputBuffer& out) {
  switch (format) {
    case AnnotationFormat::kGtf:
      write_gtf(gene, naming, out);
      return;
    case AnnotationFormat::kGff3:
      write_gff3(gene, naming, out);
      return;
    // BED counts from 0 with an exclusive end, so both positions go out unchanged. `naming` and
    // the ID suffix are not used here: two copies of one name read alike.
    case AnnotationFormat::kBed:
      out.append(gene.record);
      out.append('\t');
      out.append_number(gene.start);
      out.append('\t');
      out.append_number(gene.end);
      out.append('\t');
      out.append(gene.name);
      out.append("\t0\t");
      out.append(gene.strand);
      out.append('\n');
      return;
  }
}

bool usable_gene_name(std::string_view name) {
  // Bytes from 0x80 up fail whether char is signed (they are negative, so below ' ') or unsigned
  // (they are not below 0x7f).
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return c > ' ' && c < 0x7f && std::string_view("\";=,&%").find(c) == std::string_view::npos;
  });
}

}  // namespace fasplice
