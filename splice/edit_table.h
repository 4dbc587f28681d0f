#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fasplice {

// One line of a table of edits: "record<TAB>start<TAB>end<TAB>insert[<TAB>strand[<TAB>name]]".
// start and end are slice bounds on the record's old residues, counted from 0; both '.' make a
// line on a whole record: with an insert it adds the insert as a new record named in the record
// column, with '.' for the insert it removes that record of the input.
struct TableEdit {
  std::string record;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string insert;  // a record of the insert file; empty for '.', a deletion
  bool minus_strand = false;
  std::string label;
  std::uint64_t line = 0;     // from 1
  bool whole_record = false;  // start and end are '.': a record added or removed
};

// Reads a table of edits (plain, gzip or BGZF; a pipe too), skipping blank lines and lines that
// start with '#'. Checks what the table alone can tell: the number of columns, none of them empty,
// whole numbers for the positions, a start not after its end, the strand ('+' or '-'), no header
// line without its '#', at least one edit. Throws Error naming the file and the line.
std::vector<TableEdit> read_edit_table(const std::string& path);

}  // namespace fasplice
