/*
 * Maps anonymous memory for a block of residues and unmaps it when the owner is destroyed or
 * assigned over. The mapped length is kept beside the requested size, because munmap needs the
 * rounded one.
 */
#include "fasta/reader/residue_buffer.h"

#include <sys/mman.h>

#include <cerrno>
#include <string>
#include <utility>

#include "fasta/io/error.h"

namespace fasplice {
namespace {

constexpr std::size_t kHugePageBytes = 2 << 20;

}  // namespace

ResidueBuffer::ResidueBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
  // Rounded up to whole huge pages: 1 byte maps 2 MiB, and 2 MiB + 1 byte maps 4 MiB.
  mapped_bytes_ = (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* memory =
      ::mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    throw_system_error("cannot hold a sequence of " + std::to_string(size) + " residues", errno);
  }
  ::madvise(memory, mapped_bytes_, MADV_HUGEPAGE);  // a hint: without it the buffer still works
  data_ = static_cast<char*>(memory);
}

ResidueBuffer::ResidueBuffer(ResidueBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {}

ResidueBuffer& ResidueBuffer::operator=(ResidueBuffer&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first, since the next lines overwrite the only pointer to it.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
  }
  return *this;
}

ResidueBuffer::~ResidueBuffer() { release(); }

void ResidueBuffer::release() {
  if (data_ != nullptr) ::munmap(data_, mapped_bytes_);
  data_ = nullptr;
  size_ = 0;
  mapped_bytes_ = 0;
}

}  // namespace fasplice
