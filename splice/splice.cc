#include "splice/splice.h"

#include <algorithm>

#include "fasta/io/error.h"

namespace fasplice {
namespace {

void require_a_record(const IndexedFasta& fasta) {
  if (fasta.record_count() == 0) throw Error("'" + fasta.path() + "' holds no FASTA record");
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

SplicePlan splice_first_records(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                                std::int64_t end) {
  require_a_record(features);
  require_a_record(ist);
  SplicePlan plan;
  plan.input_residues = features.residue_count(0);
  plan.insert_residues = ist.residue_count(0);
  plan.cut_start = resolve_position(start, plan.input_residues);
  plan.cut_end = resolve_position(end, plan.input_residues);
  plan.pieces = {SequencePiece{&features, 0, 0, plan.cut_start},
                 SequencePiece{&ist, 0, 0, plan.insert_residues},
                 SequencePiece{&features, 0, plan.cut_end, plan.input_residues}};
  features.check_residues(0, plan.cut_start, plan.cut_end);
  return plan;
}

}  // namespace fasplice
