#include "splice/splice.h"

#include <algorithm>

#include "fasta/io/error.h"

namespace fasplice {
namespace {

void require_a_record(const IndexedFasta& fasta) {
  if (fasta.record_count() == 0) throw Error("'" + fasta.path() + "' holds no FASTA record");
}

ResidueBuffer splice_once(const IndexedFasta& features, const IndexedFasta& ist, std::int64_t start,
                          std::int64_t end) {
  const std::uint64_t input_residues = features.residue_count(0);
  const std::uint64_t insert_residues = ist.residue_count(0);
  const std::uint64_t cut_start = resolve_position(start, input_residues);
  const std::uint64_t cut_end = resolve_position(end, input_residues);
  ResidueBuffer merged(cut_start + insert_residues + (input_residues - cut_end));
  char* out = merged.data();
  out += features.copy_residues(0, 0, cut_start, out);
  out += ist.copy_residues(0, 0, insert_residues, out);
  features.copy_residues(0, cut_end, input_residues, out);
  // The removed residues are not copied, but a layout read from an index is checked there too,
  // so that the record's length is known to be right.
  features.confirm_layout(0, cut_start, cut_end);
  return merged;
}

}  // namespace

std::uint64_t resolve_position(std::int64_t position, std::uint64_t residue_count) {
  if (position < 0) {
    // -position without overflow, for INT64_MIN too.
    std::uint64_t back = 0 - static_cast<std::uint64_t>(position);
    return back >= residue_count ? 0 : residue_count - back;
  }
  return std::min(static_cast<std::uint64_t>(position), residue_count);
}

ResidueBuffer splice_first_records(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                                   std::int64_t end) {
  require_a_record(features);
  require_a_record(ist);
  try {
    return splice_once(features, ist, start, end);
  } catch (const LayoutMismatchError&) {
    // An index that looked right was not: read both files' layouts afresh and start again. A
    // second mismatch means a file is changing under us, and ends the run.
    if (!features.layout_from_scan()) features.rescan();
    if (!ist.layout_from_scan()) ist.rescan();
    require_a_record(features);
    require_a_record(ist);
    return splice_once(features, ist, start, end);
  }
}

}  // namespace fasplice
