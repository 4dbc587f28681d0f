#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fasplice {

// What index builders need of a GTF file, checked on the lines that the lift reads in full
// (those of edited records, the added features and the generated genes): every exon carries a
// gene_id and a transcript_id, and every gene_id and transcript_id names one locus: one record,
// one strand, one source (the annotation, or one copy of added features or of a generated gene).
// Holds one entry per ID it has met.
class GtfIntegrity {
 public:
  // The annotation's own lines come from source 0, each copy written by the lift from its own.
  struct Line {
    std::string_view type;
    std::string_view attributes;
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
    char strand;
    std::size_t source;
    const std::string* path;
    std::uint64_t number;
  };
  struct Loci {
    std::unordered_map<std::string, Locus> by_id;
    std::string last_id;  // consecutive lines mostly share their IDs: no lookup for those
    const Locus* last = nullptr;
  };
  static void check_id(Loci& loci, std::string_view key, std::string_view id, const Line& line);

  Loci genes_;
  Loci transcripts_;
  std::string id_;
};

}  // namespace fasplice
