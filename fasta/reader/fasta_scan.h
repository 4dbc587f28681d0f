#pragma once

#include <string>
#include <vector>

#include "base/source/byte_source.h"
#include "fasta/reader/record_layout.h"

namespace fasplice {

struct FastaScan {
  std::vector<RecordLayout> records;
  // True when the layout can be stored as a `.fai` that other tools read the same way: every
  // record regular and non-empty, names unique, and every byte of every sequence line but its
  // terminator visible ASCII (0x21 to 0x7E).
  bool describable_by_fai = false;
};

// Reads the whole file once and records where each record stands. Line ends are "\n" or "\r\n"
// (a last line may lack one); every other byte of a sequence line is a residue. Blank lines before
// the first header and between records are skipped. Throws Error naming the file and the line when
// the first non-blank line is not a header, or when reading fails.
FastaScan scan_fasta(ByteSource& source);

}  // namespace fasplice
