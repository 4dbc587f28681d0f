#pragma once

#include <cstddef>

namespace fasplice {

// Takes bytes in order and sends them on, as a compressor in front of a file does: what an
// OutputBuffer may hand its bytes to instead of its file.
class ByteSink {
 public:
  virtual void write(const char* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

}  // namespace fasplice
