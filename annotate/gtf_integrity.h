#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fasplice {

// What index builders need of a GTF file, checked on the lines that the lift reads in full
// (those of edited records, the added features and the generated genes) without holding an entry
// per line or per ID of the annotation:
// - every exon carries a gene_id and a transcript_id;
// - the annotation's lines in a row that share a gene_id or transcript_id share their record and
//   strand (a transcript's lines stand together in a GTF file; IDs that come back further on are
//   not compared);
// - every gene_id and transcript_id that the lift writes itself (each copy of added features,
//   each generated gene, with their suffixes) names one locus: one record, one strand, one copy.
//   Whether the annotation uses them too is ReservedNames' part.
class GtfIntegrity {
 public:
  // The annotation's own lines come from source 0, each copy written by the lift from its own.
  struct Line {
    std::string_view type;
    std::string_view gene_id;  // the first value of each (read_gtf_names), empty where none
    std::string_view transcript_id;
    std::string_view record;  // as written
    char strand = '.';        // as written
    std::size_t source = 0;
    std::string_view id_suffix;  // appended to the IDs as written
    // The file and line; line 0 for a generated gene, whose `path` then describes it.
    const std::string* path = nullptr;
    std::uint64_t number = 0;
  };
  // Throws Error naming the file and line (and the line met before) where `line` breaks a rule.
  void check(const Line& line);

 private:
  struct Locus {
    std::string record;
    char strand = '.';
    std::size_t source = 0;
    const std::string* path = nullptr;
    std::uint64_t number = 0;
  };
  // The last line of the annotation that carried an ID.
  struct Run {
    std::string id;
    Locus locus;
  };
  static void check_run(Run& run, std::string_view key, std::string_view id, const Line& line);
  static void check_written(std::unordered_map<std::string, Locus>& loci, std::string_view key,
                            std::string_view id, const Line& line);
  [[noreturn]] static void refuse(std::string_view key, const std::string& id, const Locus& other,
                                  const Line& line);

  Run gene_run_;
  Run transcript_run_;
  std::unordered_map<std::string, Locus> written_genes_;
  std::unordered_map<std::string, Locus> written_transcripts_;
};

}  // namespace fasplice
