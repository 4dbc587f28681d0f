#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fasplice {

// Size of the blocks in which records are handed to the file.
inline constexpr std::size_t kOutputBufferBytes = std::size_t{4} << 20;

// Writes `output_path` (through ReplacingFile: an existing file is replaced only once everything is
// written) with one record per header text, in order: ">" + the header text with every '\r'
// removed + "\n", then `sequence` in lines of kResiduesPerLine residues, the last holding the
// remaining 1 to kResiduesPerLine; an empty sequence gives one empty line. Every record carries the
// same sequence. Lines end with "\n". The output is opened only by this call and is streamed
// through a buffer of kOutputBufferBytes, never held whole in memory. Throws Error naming
// `output_path` when it cannot be created, written or closed.
void write_records(const std::string& output_path, const std::vector<std::string>& header_texts,
                   std::string_view sequence);

}  // namespace fasplice
