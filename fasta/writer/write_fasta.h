#pragma once

#include <string>
#include <string_view>

#include "fasta/reader/indexed_fasta.h"

namespace fasplice {

// Writes the output of a run: one record per record of `features`, in file order, each under its
// own header and each carrying `merged_seq` in lines of 60 residues (see write_records). An index
// beside the output is brought up to date (see refresh_index_beside). Throws Error.
void write_fasta(const std::string& output, IndexedFasta& features, std::string_view merged_seq);

}  // namespace fasplice
