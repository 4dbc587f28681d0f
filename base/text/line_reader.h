#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/source/byte_source.h"
#include "base/text/text_line.h"

namespace fasplice {

// Reads the bytes of a text file (an annotation, a table of edits) from its start, line by line,
// through one buffer of 256 KiB, which grows only to hold a longer line, up to 64 MiB (longer
// lines are an Error naming the file and line). The source stays the caller's and may be read
// again by another LineReader. A line is valid until the next call of next().
class LineReader {
 public:
  explicit LineReader(ByteSource& input);

  const std::string& path() const { return input_.path(); }
  // False at the end of the file.
  bool next(TextLine& line);
  // The bytes read ahead: from the last line returned to the end of those held. Valid, like the
  // line, until the next call of next(); `refills()` changes whenever they move.
  const char* held_end() const { return buffer_.get() + end_; }
  std::uint64_t refills() const { return refills_; }

 private:
  void refill();

  ByteSource& input_;
  std::uint64_t input_offset_ = 0;  // of the next byte to read
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // where the next line starts
  std::size_t end_ = 0;    // bytes held
  bool input_ended_ = false;
  std::uint64_t line_number_ = 0;
  std::uint64_t refills_ = 0;
};

}  // namespace fasplice
