#pragma once

#include <cstdint>
#include <string>

namespace fasplice {

// One edit of the first record of a FASTA file, in residues counted from 0: residues [0, s) of
// the old record, then the insert's I residues, then residues [e, L). When s > e, residues
// [e, s) stand twice, before and after the insert.
struct SpliceEdit {
  std::string record_name;          // first word of the first input record's header
  std::uint64_t old_length = 0;     // L, residues of the old first record
  std::uint64_t cut_start = 0;      // s, resolved, 0 <= s <= L
  std::uint64_t cut_end = 0;        // e, resolved, 0 <= e <= L
  std::uint64_t insert_length = 0;  // I

  // s + I + (L - e).
  std::uint64_t new_length() const { return cut_start + insert_length + (old_length - cut_end); }
};

}  // namespace fasplice
