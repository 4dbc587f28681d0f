#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotate/annotation_format.h"
#include "annotate/line_reader.h"

namespace fasplice {

// IDs and names that the lift writes for features of its own (generated genes, copies of added
// features) and that no feature of the annotation may hold already, since two loci would then
// share them. The annotation is searched block by block in the bytes its LineReader holds, for
// the stem of each name (GFF3: after '=', BED: after a tab); only a line where a stem
// occurs is parsed: GTF gene_id, transcript_id, gene_name and transcript_name, GFF3 ID and Name,
// BED's name column.
class ReservedNames {
 public:
  explicit ReservedNames(AnnotationFormat format) : format_(format) {}

  // Reserves `value` for `owner` (words for messages); `stem` is a leading part of it, searched
  // for (one stem covers the suffixed IDs of every copy).
  void reserve(std::string_view stem, const std::string& value, const std::string& owner);
  bool empty() const { return stems_.empty(); }
  // Throws Error naming the file and line when `line`, the last line `lines` returned, holds a
  // reserved value. Lines must come in file order.
  void check(const LineReader& lines, const TextLine& line);

 private:
  struct Stem {
    std::string needle;
    const char* next_hit = nullptr;  // in the held bytes; stale when before the line
  };
  void verify(const std::string& path, const TextLine& line) const;

  AnnotationFormat format_;
  std::vector<Stem> stems_;
  std::unordered_map<std::string, std::string> owners_;  // by reserved value
  std::uint64_t refills_ = static_cast<std::uint64_t>(-1);
};

}  // namespace fasplice
