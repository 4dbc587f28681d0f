#pragma once

#include <cstdint>
#include <memory>

#include "base/source/byte_source.h"
#include "fasta/format/residue_sink.h"
#include "fasta/reader/record_layout.h"

namespace fasplice {

// Reads residues [begin, end) of `record` (0 <= begin < end <= residue_count) and hands them to
// `sink` in blocks of at most kReadBufferBytes of file bytes. Regular records are read by
// arithmetic on the layout, whole lines at a time; every line end met is checked to stand in its
// place, and no line inside the range may start with '>'. Throws LayoutMismatchError when the
// file does not fit the layout, and Error when reading fails.
class ResidueStream {
 public:
  // Sized for the page cache: larger reads measured slower here.
  static constexpr std::size_t kReadBufferBytes = std::size_t{1} << 20;

  void read(ByteSource& source, const RecordLayout& record, std::uint64_t begin, std::uint64_t end,
            ResidueSink& sink);

  // At least `bytes` (at most kReadBufferBytes) of buffer: grown as reads need it, then reused, so
  // that small files never pay for a large buffer.
  char* buffer(std::size_t bytes);

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_bytes_ = 0;
};

}  // namespace fasplice
