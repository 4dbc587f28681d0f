#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/source/byte_source.h"
#include "fasta/reader/record_layout.h"

namespace fasplice {

// Checks an index read from disk against the file, whoever wrote it: every record's header line
// carries its name and ends right before its offset; its last line ends where its length puts it,
// followed by a line end or the end of the file; then come only blank lines and the next header
// (or the end of the file). The lines inside a record are checked as residues are copied.
// Returns the layouts, header texts included, or nullopt when the index does not fit the file.
std::optional<std::vector<RecordLayout>> check_index(ByteSource& source,
                                                     const std::vector<FaiRecord>& index);

}  // namespace fasplice
