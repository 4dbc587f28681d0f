#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotate/annotation_format.h"
#include "annotate/feature_attributes.h"
#include "base/text/line_reader.h"

namespace fasplice {

// IDs and names that the lift writes for features of its own (generated genes, copies of added
// features) and that no feature of the annotation may hold already, since two loci would then
// share them: GTF gene_id, transcript_id, gene_name and transcript_name, GFF3 ID and Name, BED's
// name column. With a few names, the annotation is searched block by block in the bytes its
// LineReader holds for the stem of each (GFF3: after '=', BED: after a tab), and only a line
// where a stem occurs is parsed. Many names (a table of many named edits) that begin with a few
// leading parts ("edit1" to "edit900") are searched for by those. Otherwise, where one search a
// name would read the file once each, every line's values are looked up instead, in one pass
// over its attributes.
class ReservedNames {
 public:
  explicit ReservedNames(AnnotationFormat format) : format_(format) {}

  // Reserves `value` for `owner` (words for messages); `stem` is a leading part of it, searched
  // for (one stem covers the suffixed IDs of every copy).
  void reserve(std::string_view stem, const std::string& value, const std::string& owner);
  bool empty() const { return stems_.empty(); }
  // Whether check() reads the values of every line, rather than only of the lines where a stem
  // occurs: callers that read a GTF line's names anyway hand them over.
  bool reads_every_line() const {
    return stems_.size() > kStemsSearched && leads_.size() > kStemsSearched;
  }
  // Throws Error naming the file and line when `line`, the last line `lines` returned, holds a
  // reserved value. Lines must come in file order. `names`, where given, are those of `line`.
  void check(const LineReader& lines, const TextLine& line, const GtfNames* names = nullptr);

 private:
  struct Stem {
    std::string needle;
    const char* next_hit = nullptr;  // in the held bytes; stale when before the line
  };
  void verify(const std::string& path, const TextLine& line, const GtfNames* names) const;
  // Whether `value` may be reserved: a test of its length and first byte that spares most values
  // a lookup.
  bool may_be_reserved(std::string_view value) const {
    return value.size() < kLengths && lengths_[value.size()] &&
           first_bytes_[static_cast<unsigned char>(value[0])];
  }

  // Up to this many names, searching the bytes for each costs less than reading every line.
  static constexpr std::size_t kStemsSearched = 4;
  // The leading bytes of a stem searched for in its stead: enough that a search finds few lines.
  static constexpr std::size_t kLeadingBytes = 4;
  static constexpr std::size_t kLengths = 256;
  AnnotationFormat format_;
  // Each without repeats, and kept to kStemsSearched + 1 at most: see reserve().
  std::vector<Stem> stems_;
  std::vector<Stem> leads_;  // of the stems, each cut to kLeadingBytes
  // The words for each owner, kept once for the values that one reserves in a row.
  std::vector<std::string> owners_;
  std::unordered_map<std::string, std::size_t> owner_of_;  // by reserved value, into owners_
  std::bitset<kLengths> lengths_;
  std::bitset<256> first_bytes_;
  std::uint64_t refills_ = static_cast<std::uint64_t>(-1);
};

}  // namespace fasplice
