#pragma once

#include <cstdint>
#include <string>

#include "base/io/error.h"
#include "fasta/format/fai_index.h"

namespace fasplice {

// Where one record stands in its file, as the reader uses it. Residue p of a regular record
// stands at byte fai.offset + (p / residues_per_line) * bytes_per_line + p % residues_per_line.
struct RecordLayout {
  FaiRecord fai;
  std::string header_text;        // header line after '>', without its line terminator
  std::uint64_t header_line = 0;  // the header's line number in the file, from 1
  std::uint64_t end_offset = 0;   // byte after the last sequence line's terminator
  // Every sequence line but the last holds residues_per_line residues in bytes_per_line bytes.
  // Other records are read line by line.
  bool regular = true;
};

}  // namespace fasplice

namespace fasplice {

// The bytes of a file did not stand where its layout said: the index was stale or the file
// changed while it was read.
class LayoutMismatchError : public Error {
 public:
  explicit LayoutMismatchError(const std::string& path)
      : Error(in_quotes(path) + " changed while it was being read") {}
};

// A fresh scan of a file, after its layout turned out wrong, found other records than the layout
// had (names, lengths, header texts): whatever was planned on the old ones must be planned again.
class RecordsChangedError : public Error {
 public:
  explicit RecordsChangedError(const std::string& path)
      : Error(in_quotes(path) + " changed while it was being read") {}
};

}  // namespace fasplice
