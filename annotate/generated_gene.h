#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "annotate/annotation_format.h"
#include "base/io/output_buffer.h"

namespace fasplice {

// The biotype that generated genes and transcripts carry: pipelines that build references keep
// protein-coding genes when they filter by biotype.
inline constexpr std::string_view kGeneratedBiotype = "protein_coding";

// The attribute names of the biotype: GENCODE's "gene_type"/"transcript_type", or Ensembl's
// "gene_biotype"/"transcript_biotype" (GFF3: "biotype" on both), as the annotation uses them.
enum class BiotypeNaming { kBiotype, kType };

// A gene over an insert that has no features of its own: residues [start, end) of `record` in
// the new sequence, on `strand`, named `name`; `id_suffix` ("", "_2", ...) keeps the IDs of
// later copies of one name apart.
struct GeneratedGene {
  std::string_view record;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  char strand = '+';
  std::string_view name;
  std::string_view id_suffix;

  std::string gene_id() const { return std::string(name).append(id_suffix); }
  std::string transcript_id() const { return gene_id().append(".t1"); }
};

// Writes the gene in the annotation's format, each line marked "inserted" like added features:
// GTF gene, transcript and exon lines with gene_id, transcript_id, gene_name, transcript_name and
// the biotypes; GFF3 gene, mRNA and exon with ID, Parent and Name; BED one line named `name`.
void write_generated_gene(const GeneratedGene& gene, AnnotationFormat format, BiotypeNaming naming,
                          OutputBuffer& out);

// Whether `name` can stand as an ID in every format: printable ASCII without spaces, quotes or
// the separators of GFF3 attributes (;=,&%).
bool usable_gene_name(std::string_view name);

}  // namespace fasplice
