#pragma once

#include <vector>

#include "base/source/byte_source.h"
#include "fasta/format/fai_index.h"

namespace fasplice {

// The layout of a file without an index, as its first lines and its size put it where it holds
// one record of equal lines (most files edited here): the candidates for its last line, with its
// line end and without, or none where the first lines allow no guess. Nothing is trusted: a
// candidate serves only once check_index() has accepted it, and the reading checks every line.
std::vector<FaiRecord> guess_single_record(ByteSource& source);

// Whether the line ends of `record` stand where its layout puts them at a few lines spread over
// it, and no line after them starts a header. A file of several records or of lines of unequal
// length fails this almost always, before a run spends a pass on a wrong guess.
bool line_ends_fit_at_samples(ByteSource& source, const FaiRecord& record);

}  // namespace fasplice
