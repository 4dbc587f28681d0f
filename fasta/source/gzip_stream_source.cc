/*
 * Serves reads at any offset of a gzip file by decompressing forward. read_at() first copies what
 * the retained prefix holds, then has inflate_into() skip to the wanted position and fill the
 * rest; when the stream already stands past that position, restart() rewinds it to byte 0.
 * inflate_into() refills the input buffer, crosses member boundaries and passes bytes that extend
 * the prefix to retain(). These calls share one stream position, so reads are cheap only in rising
 * order or inside the prefix.
 */
#include "fasta/source/gzip_stream_source.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fasta/io/error.h"

namespace fasplice {
namespace {

constexpr std::size_t kInputBytes = 1 << 20;
constexpr std::size_t kSkipBytes = 1 << 16;

}  // namespace

GzipStreamSource::GzipStreamSource(std::string path, FileDescriptor file)
    : path_(std::move(path)),
      file_(std::move(file)),
      input_(std::make_unique_for_overwrite<unsigned char[]>(kInputBytes)) {
  restart();
}

GzipStreamSource::~GzipStreamSource() {
  if (retained_ != nullptr) ::munmap(retained_, retained_capacity_);
}

// Rewinds the decompression only. The retained bytes and their header count stay, as they still
// describe the start of the same stream.
void GzipStreamSource::restart() {
  inflater_.reset();
  input_offset_ = 0;
  input_position_ = 0;
  input_size_ = 0;
  input_ended_ = false;
  at_member_start_ = true;
  stream_ended_ = false;
  stream_offset_ = 0;
}

std::size_t GzipStreamSource::inflate_into(char* destination, std::size_t size) {
  const std::uint64_t start_offset = stream_offset_;
  std::size_t produced = 0;
  while (produced < size && !stream_ended_) {
    if (input_position_ == input_size_ && !input_ended_) {
      input_size_ = pread_full(file_.get(), reinterpret_cast<char*>(input_.get()), kInputBytes,
                               input_offset_, path_);
      input_offset_ += input_size_;
      input_position_ = 0;
      // A read shorter than asked for is taken as the end of the file; a file of exactly 1 MiB
      // shows its end only by a following read of 0 bytes.
      input_ended_ = input_size_ < kInputBytes;
    }
    const bool no_input_left = input_position_ == input_size_ && input_ended_;
    if (no_input_left && at_member_start_) {
      stream_ended_ = true;  // the last member ended where the file ends
      break;
    }
    std::size_t consumed = 0, made = 0;
    GzipInflater::Status status =
        inflater_.inflate(input_.get() + input_position_, input_size_ - input_position_, consumed,
                          destination + produced, size - produced, made);
    input_position_ += consumed;
    produced += made;
    at_member_start_ = false;
    if (status == GzipInflater::Status::kCorrupt) {
      throw Error("'" + path_ + "' is corrupt: the gzip data does not decompress");
    }
    if (status == GzipInflater::Status::kMemberEnd) {
      // Another member may follow: it continues the same stream.
      inflater_.reset();
      at_member_start_ = true;
    } else if (no_input_left && consumed == 0 && made == 0) {
      throw Error("'" + path_ + "' is truncated: the gzip data ends in the middle");
    }
  }
  stream_offset_ += produced;
  // Only a call that starts where the prefix ends may extend it: with 1000 bytes retained, a call
  // from byte 0 after a restart adds nothing, even if it runs past 1000.
  if (retaining_ && start_offset == retained_size_) retain(destination, produced);
  return produced;
}

// Keeps bytes until the second line that starts with '>', where the second record begins.
void GzipStreamSource::retain(const char* bytes, std::size_t size) {
  std::size_t keep = size;
  for (const char* at = bytes;
       (at = static_cast<const char*>(std::memchr(at, '>', bytes + size - at))) != nullptr; ++at) {
    // The line feed before the first byte may have come with the previous call, so at_line_start_
    // carries that over.
    bool line_start = at == bytes ? at_line_start_ : at[-1] == '\n';
    if (line_start && ++line_start_headers_ == 2) {
      keep = at - bytes;
      retaining_ = false;
      break;
    }
  }
  if (size > 0) at_line_start_ = bytes[size - 1] == '\n';
  if (retained_size_ + keep > retained_capacity_) {
    std::size_t capacity = std::max<std::size_t>(retained_capacity_ * 2, 64 << 20);
    while (capacity < retained_size_ + keep) capacity *= 2;
    void* memory =
        retained_ == nullptr
            ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
            : ::mremap(retained_, retained_capacity_, capacity, MREMAP_MAYMOVE);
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

std::size_t GzipStreamSource::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  if (offset < retained_size_) {
    done = std::min<std::size_t>(size, retained_size_ - offset);
    std::memcpy(buffer, retained_ + offset, done);
  }
  while (done < size) {
    const std::uint64_t position = offset + done;
    // Going back costs decompressing from the start: with the stream at 5000, a read at 4000
    // beyond the prefix first skips 4000 bytes again.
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

// Counts by decompressing whatever is left, so the stream then stands at its end and a later read
// of bytes past the prefix restarts it.
std::uint64_t GzipStreamSource::size() {
  char skipped[kSkipBytes];
  while (inflate_into(skipped, kSkipBytes) > 0) {
  }
  return stream_offset_;
}

}  // namespace fasplice
