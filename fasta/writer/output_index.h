#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/io/output_group.h"
#include "fasta/format/fai_index.h"
#include "fasta/writer/fasta_writer.h"

namespace fasplice {

// The `.fai` of the file that RepeatedSequenceOutput writes for these header texts and this
// sequence, computed from the layout alone; nullopt where such an index would not describe the file
// as other tools read it (an empty sequence, a residue outside visible ASCII, a repeated name).
std::optional<std::vector<FaiRecord>> index_of_written_fasta(
    std::span<const std::string_view> header_texts, const WrittenSequence& sequence);
std::optional<std::vector<FaiRecord>> index_of_written_fasta(
    const std::vector<std::string>& header_texts, const WrittenSequence& sequence);

// True where a `.fai` stands beside `output_path`, or beside the file that it links to.
bool index_stands_beside(const std::string& output_path);

// Which output paths get an index: those beside which one stands, or the output's own path always
// (with --with-index; beside the file that a symbolic link there names, still only where one
// stands).
enum class IndexBeside { kWhereOneStands, kAlways };

// Where a `.fai` stands beside `output_path` (or beside the file that a symbolic link there
// finally names, which received the content), it describes the file that was there before:
// replaces it with the index of the new file, or removes it where none can describe the new one
// or the user may not write it. The same for a `.gzi` there: replaced by the block index of a
// BGZF output, removed beside a plain one. Both happen when `outputs`, which holds the output,
// commits. With IndexBeside::kAlways, the same where none stands beside `output_path` (but for a
// FIFO or device there, left alone). Throws Error where a replacing index cannot be written.
void refresh_index_beside(OutputGroup& outputs, const std::string& output_path,
                          std::span<const std::string_view> header_texts,
                          const WrittenSequence& sequence);
void refresh_index_beside(OutputGroup& outputs, const std::string& output_path,
                          const std::vector<std::string>& header_texts,
                          const WrittenSequence& sequence);
// The same with the new file's index given (nullopt where none describes it).
void refresh_index_beside(OutputGroup& outputs, const std::string& output_path,
                          const std::optional<std::vector<FaiRecord>>& index,
                          const std::string& block_index,
                          IndexBeside beside = IndexBeside::kWhereOneStands);

}  // namespace fasplice
