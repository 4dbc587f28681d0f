#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fasplice {

// One line of a samtools-style `.fai` index. Positions count bytes from the start of the file;
// residues of a record are numbered from 0.
struct FaiRecord {
  std::string name;                     // first word of the header line
  std::uint64_t residue_count = 0;      // LENGTH
  std::uint64_t offset = 0;             // OFFSET: byte of the first residue
  std::uint64_t residues_per_line = 0;  // LINEBASES
  std::uint64_t bytes_per_line = 0;     // LINEWIDTH, line terminator included
};

// The index text: one TAB-separated line per record, each ending with a line feed.
std::string format_fai(const std::vector<FaiRecord>& records);

// Parses index text; nullopt for anything that is not five TAB-separated fields per line with
// four decimal numbers, so that a damaged index is rebuilt rather than trusted.
std::optional<std::vector<FaiRecord>> parse_fai(std::string_view text);

// The record name that the field derives from a header text: its first white-space-delimited
// word, leading white space skipped (possibly empty).
std::string_view record_name(std::string_view header_text);
// The same for the header text once every '\r' is removed from it, as the writer writes it.
std::string record_name_without_carriage_returns(std::string_view header_text);

}  // namespace fasplice
