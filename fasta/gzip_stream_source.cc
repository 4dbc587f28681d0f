/*
 * Serves reads at any offset of the decompressed bytes of a gzip file, which can only be inflated
 * from front to back. One decoder moves forward through the file, and stream_offset_ is the
 * position of the next byte it will make. Going back means restarting from the first byte, so the
 * stream's beginning, up to the second record, is also kept in memory and served from there. Reads
 * and size() move the same decoder, so they must not run at the same time.
 */
#include "fasta/gzip_stream_source.h"

#include <isa-l/igzip_lib.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fasta/error.h"

namespace fasplice {
namespace {

constexpr std::size_t kInputBytes = 1 << 20;
constexpr std::size_t kSkipBytes = 1 << 16;

}  // namespace

GzipStreamSource::GzipStreamSource(std::string path, FileDescriptor file)
    : path_(std::move(path)),
      file_(std::move(file)),
      state_(std::make_unique<inflate_state>()),
      input_(std::make_unique_for_overwrite<unsigned char[]>(kInputBytes)) {
  restart();
}

GzipStreamSource::~GzipStreamSource() {
  if (retained_ != nullptr) ::munmap(retained_, retained_capacity_);
}

// Rewinds the decoder and the file position only. The retained bytes stay, since they are the same
// on every pass.
void GzipStreamSource::restart() {
  isal_inflate_init(state_.get());
  state_->crc_flag = ISAL_GZIP;
  state_->avail_in = 0;
  input_offset_ = 0;
  input_ended_ = false;
  stream_ended_ = false;
  stream_offset_ = 0;
}

std::size_t GzipStreamSource::inflate_into(char* destination, std::size_t size) {
  const std::uint64_t start_offset = stream_offset_;
  std::size_t produced = 0;
  while (produced < size && !stream_ended_) {
    if (state_->avail_in == 0 && !input_ended_) {
      std::size_t got = pread_full(file_.get(), reinterpret_cast<char*>(input_.get()), kInputBytes,
                                   input_offset_, path_);
      input_offset_ += got;
      input_ended_ = got < kInputBytes;
      state_->next_in = input_.get();
      state_->avail_in = static_cast<std::uint32_t>(got);
    }
    auto* out = reinterpret_cast<std::uint8_t*>(destination + produced);
    state_->next_out = out;
    // avail_out has 32 bits, so a round is offered at most 1 GiB; a larger request is filled by
    // further rounds of the loop.
    state_->avail_out =
        static_cast<std::uint32_t>(std::min<std::size_t>(size - produced, 1u << 30));
    int result = isal_inflate(state_.get());
    std::size_t made = state_->next_out - out;
    produced += made;
    if (result < 0) {
      throw Error("'" + path_ + "' is corrupt: the gzip data does not decompress");
    }
    if (state_->block_state == ISAL_BLOCK_FINISH) {
      // A member ends; another may follow and continues the same stream.
      if (state_->avail_in == 0 && input_ended_) {
        stream_ended_ = true;
      } else {
        // Input not yet consumed belongs to the next member, so its pointer and count are carried
        // across the reset.
        std::uint8_t* next_in = state_->next_in;
        std::uint32_t avail_in = state_->avail_in;
        isal_inflate_reset(state_.get());
        state_->crc_flag = ISAL_GZIP;
        state_->next_in = next_in;
        state_->avail_in = avail_in;
      }
    } else if (made == 0 && state_->avail_in == 0 && input_ended_) {
      // Without this exit the loop would spin forever, with no input left and no output made.
      throw Error("'" + path_ + "' is truncated: the gzip data ends in the middle");
    }
  }
  stream_offset_ += produced;
  // Only output that starts exactly where the retained bytes end may extend them, so a pass after
  // a restart does not append the same bytes again.
  if (retaining_ && start_offset == retained_size_) retain(destination, produced);
  return produced;
}

// Keeps bytes until the second line that starts with '>', where the second record begins.
void GzipStreamSource::retain(const char* bytes, std::size_t size) {
  std::size_t keep = size;
  for (const char* at = bytes;
       (at = static_cast<const char*>(std::memchr(at, '>', bytes + size - at))) != nullptr; ++at) {
    // The first byte has no predecessor in this buffer, so at_line_start_ carries the answer over
    // from the previous call. For ">a\nAC\n>b\n" at the very start, the second '>' at index 6
    // gives a `keep` of 6. A '>' within a line is not counted.
    bool line_start = at == bytes ? at_line_start_ : at[-1] == '\n';
    if (line_start && ++line_start_headers_ == 2) {
      keep = at - bytes;
      retaining_ = false;
      break;
    }
  }
  if (size > 0) at_line_start_ = bytes[size - 1] == '\n';
  if (retained_size_ + keep > retained_capacity_) {
    // Starts at 64 MiB and doubles until the bytes fit, so a first need of 100 MiB maps 128 MiB.
    // Growing may move the mapping, so no pointer into it may be held across a call.
    std::size_t capacity = std::max<std::size_t>(retained_capacity_ * 2, 64 << 20);
    while (capacity < retained_size_ + keep) capacity *= 2;
    void* memory =
        retained_ == nullptr
            ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
            : ::mremap(retained_, retained_capacity_, capacity, MREMAP_MAYMOVE);
    // On failure the members still describe the old mapping, which the destructor releases.
    if (memory == MAP_FAILED) {
      throw_system_error("cannot hold the first record of '" + path_ + "' in memory", errno);
    }
    ::madvise(memory, capacity, MADV_HUGEPAGE);
    retained_ = static_cast<char*>(memory);
    retained_capacity_ = capacity;
  }
  std::memcpy(retained_ + retained_size_, bytes, keep);
  retained_size_ += keep;
}

// Copies what the retained bytes cover, then inflates the rest. With 100 bytes retained and the
// stream at 500, reading 50 bytes at offset 80 copies 20, restarts, skips 100 and inflates 30. A
// result shorter than `size` means the stream ended.
std::size_t GzipStreamSource::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  if (offset < retained_size_) {
    done = std::min<std::size_t>(size, retained_size_ - offset);
    std::memcpy(buffer, retained_ + offset, done);
  }
  while (done < size) {
    const std::uint64_t position = offset + done;
    if (position < stream_offset_) restart();
    while (stream_offset_ < position) {
      char skipped[kSkipBytes];
      if (inflate_into(skipped, std::min<std::uint64_t>(kSkipBytes, position - stream_offset_)) ==
          0) {
        return done;
      }
    }
    std::size_t made = inflate_into(buffer + done, size - done);
    if (made == 0) break;
    done += made;
  }
  return done;
}

// Inflates from the current position to the end and leaves the decoder there, so a later read
// beyond the retained bytes starts over from the front.
std::uint64_t GzipStreamSource::size() {
  char skipped[kSkipBytes];
  while (inflate_into(skipped, kSkipBytes) > 0) {
  }
  return stream_offset_;
}

}  // namespace fasplice
