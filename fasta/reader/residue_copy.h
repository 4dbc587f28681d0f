#pragma once

#include <cstdint>
#include <string>

#include "fasta/source/byte_source.h"
#include "fasta/reader/record_layout.h"

namespace fasplice {

// Copies residues [begin, end) of `record` (0 <= begin < end <= residue_count) from the file into
// `destination`, or, with a null destination, only checks that the bytes stand as the layout says.
// Regular records are read by arithmetic on the layout, whole lines at a time; every line end met
// on the way is checked. Throws LayoutMismatchError when the file does not fit the layout.
void copy_residues(ByteSource& source, const RecordLayout& record, std::uint64_t begin,
                   std::uint64_t end, char* destination);

}  // namespace fasplice
