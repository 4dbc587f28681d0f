#pragma once

#include <cstddef>
#include <string_view>

namespace fasplice {

// A fixed-size block of residues for sequences of up to gigabases. It is backed by anonymous
// memory marked for transparent huge pages, since faulting in a gigabyte in 4 KiB pages costs
// more than copying it. The content starts undefined.
class ResidueBuffer {
 public:
  ResidueBuffer() = default;
  explicit ResidueBuffer(std::size_t size);  // throws Error when the memory can't be had
  ResidueBuffer(ResidueBuffer&& other) noexcept;
  ResidueBuffer& operator=(ResidueBuffer&& other) noexcept;
  ResidueBuffer(const ResidueBuffer&) = delete;
  ResidueBuffer& operator=(const ResidueBuffer&) = delete;
  ~ResidueBuffer();

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_bytes_ = 0;
};

}  // namespace fasplice
