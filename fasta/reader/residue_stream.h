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
  // that small files never pay for a large buffer. What it held is gone.
  char* buffer(std::size_t bytes);

  // Bytes [from, from + size) of `source` (size at most kReadBufferBytes): from the last read
  // where it holds them, else read with what follows them up to kWindowBytes, so that the many
  // short reads of a record edited in many places cost one read a window. Throws
  // LayoutMismatchError where the source ends before them.
  char* bytes_at(ByteSource& source, std::uint64_t from, std::size_t size);
  // The bytes read before are not used again (the file may have changed).
  void forget_window() { window_source_ = nullptr; }

  // Copies through buffers of 64 to 128 KiB measured steady here; larger ones slowed in some
  // rounds.
  static constexpr std::size_t kWindowBytes = std::size_t{128} << 10;

 private:
  // At least `bytes` of buffer (as buffer() says), starting with the `kept` bytes that stood at
  // `keep_from` in it; the window is gone.
  void make_room(std::size_t bytes, std::size_t keep_from, std::size_t kept);

  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_bytes_ = 0;
  const ByteSource* window_source_ = nullptr;
  std::uint64_t window_from_ = 0;
  std::size_t window_bytes_ = 0;
};

}  // namespace fasplice
