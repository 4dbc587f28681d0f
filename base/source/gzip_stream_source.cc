/*
 * Decompresses a gzip stream forward and answers reads at an offset by skipping to it, starting
 * over when the offset lies behind. read_at and size go through inflate_into, which marks the
 * state as failed when an error passes, and inflate_forward does the work member by member.
 * fill_input keeps a sliding window of compressed bytes, and next_member_follows decides at each
 * member's end whether the stream goes on.
 */
#include "base/source/gzip_stream_source.h"

#include <algorithm>
#include <cstring>

#include "base/io/error.h"
#include "base/source/gzip_magic.h"

namespace fasplice {
namespace {

constexpr std::size_t kInputBytes = 1 << 20;
constexpr std::size_t kSkipBytes = 1 << 18;
constexpr std::size_t kGzipMagicBytes = 2;

}  // namespace

GzipStreamSource::GzipStreamSource(std::string path, FileDescriptor file)
    : path_(std::move(path)),
      file_(std::move(file)),
      // A small file gets small buffers: fresh memory costs a page fault a page.
      input_bytes_(std::clamp<std::uint64_t>(file_size(file_.get(), path_) + 1, 4096, kInputBytes)),
      skip_bytes_(std::min<std::size_t>(input_bytes_ * 4, kSkipBytes)),
      input_(std::make_unique_for_overwrite<unsigned char[]>(input_bytes_)),
      skipped_(std::make_unique_for_overwrite<char[]>(skip_bytes_)) {
  restart();
}

// Leaves stream_bytes_ alone, since a length once learnt still holds after a restart.
void GzipStreamSource::restart() {
  inflater_.reset();
  input_offset_ = 0;
  input_position_ = 0;
  input_size_ = 0;
  input_ended_ = false;
  at_member_start_ = true;
  member_offset_ = 0;
  stream_ended_ = false;
  stream_offset_ = 0;
  failed_ = false;
}

// `bytes` must not exceed input_bytes_, or the loop could never satisfy it; the callers ask for 1
// or 2.
bool GzipStreamSource::fill_input(std::size_t bytes) {
  while (input_size_ - input_position_ < bytes && !input_ended_) {
    const std::size_t unread = input_size_ - input_position_;
    std::memmove(input_.get(), input_.get() + input_position_, unread);
    // Moves on by what was dropped from the front, so file_position() stays the same across a
    // refill.
    input_offset_ += input_position_;
    input_position_ = 0;
    const std::size_t got = pread_full(file_.get(), reinterpret_cast<char*>(input_.get()) + unread,
                                       input_bytes_ - unread, input_offset_ + unread, path_);
    input_size_ = unread + got;
    input_ended_ = got < input_bytes_ - unread;
  }
  return input_size_ - input_position_ >= bytes;
}

bool GzipStreamSource::next_member_follows() {
  // Two bytes are asked for because a member's start may straddle the end of the buffer.
  const bool whole_magic = fill_input(kGzipMagicBytes);
  if (input_position_ == input_size_) return false;
  if (starts_gzip_member(input_.get() + input_position_, input_size_ - input_position_)) {
    if (!whole_magic) {
      throw Error(in_quotes(path_) +
                  " is truncated: the gzip data ends in the middle of the member at byte " +
                  std::to_string(file_position()));
    }
    return true;
  }
  // Zero padding, as tape blocks leave it, ends the stream if nothing but zeros follows.
  while (input_position_ < input_size_ || fill_input(1)) {
    const unsigned char* begin = input_.get() + input_position_;
    const unsigned char* end = input_.get() + input_size_;
    input_position_ +=
        std::find_if(begin, end, [](unsigned char byte) { return byte != 0; }) - begin;
    if (input_position_ < input_size_) {
      throw Error(in_quotes(path_) + " has trailing data after its last gzip member, at byte " +
                  std::to_string(file_position()));
    }
  }
  return false;
}

std::size_t GzipStreamSource::inflate_forward(char* destination, std::size_t size) {
  std::size_t produced = 0;
  while (produced < size && !stream_ended_) {
    if (at_member_start_) {
      if (!next_member_follows()) {
        stream_ended_ = true;
        break;
      }
      inflater_.reset();
      member_offset_ = file_position();
      at_member_start_ = false;
    }
    // Running out of input is not yet an error: the inflater may still hold output to hand over.
    fill_input(1);
    const bool no_input_left = input_position_ == input_size_;
    std::size_t consumed = 0, made = 0;
    const GzipInflater::Status status =
        inflater_.inflate(input_.get() + input_position_, input_size_ - input_position_, consumed,
                          destination + produced, size - produced, made);
    input_position_ += consumed;
    produced += made;
    stream_offset_ += made;
    if (status == GzipInflater::Status::kCorrupt) {
      throw Error(in_quotes(path_) +
                  " is corrupt: the gzip data does not decompress in the member at byte " +
                  std::to_string(member_offset_));
    }
    if (status == GzipInflater::Status::kMemberEnd) {
      at_member_start_ = true;  // another member may follow: it continues the same stream
    } else if (no_input_left && consumed == 0 && made == 0) {
      throw Error(in_quotes(path_) +
                  " is truncated: the gzip data ends in the middle of the member at byte " +
                  std::to_string(member_offset_));
    }
  }
  if (stream_ended_) stream_bytes_ = stream_offset_;
  return produced;
}

std::size_t GzipStreamSource::inflate_into(char* destination, std::size_t size) {
  try {
    return inflate_forward(destination, size);
  } catch (const Error&) {
    // The decompressor's state after an error is undefined: the next read starts again from the
    // beginning, and so meets the same error at the same place.
    failed_ = true;
    throw;
  }
}

bool GzipStreamSource::skip_to(std::uint64_t offset) {
  while (stream_offset_ < offset) {
    // Each round overwrites skipped_, so memory stays fixed however far the skip goes. A result of
    // 0 means the end of the stream.
    if (inflate_into(skipped_.get(),
                     std::min<std::uint64_t>(skip_bytes_, offset - stream_offset_)) == 0) {
      return false;
    }
  }
  return true;
}

std::size_t GzipStreamSource::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
  // Until the end has been reached once, stream_bytes_ is UINT64_MAX and lets offsets through;
  // afterwards a read past the end costs no decompression.
  if (offset >= stream_bytes_) return 0;
  if (offset < stream_offset_ || failed_) restart();
  if (!skip_to(offset)) return 0;
  return inflate_into(buffer, size);
}

std::uint64_t GzipStreamSource::size() {
  if (failed_) restart();
  // No stream gets this far, so the skip stops at the end, where inflate_forward has set
  // stream_bytes_.
  skip_to(UINT64_MAX);
  return stream_bytes_;
}

}  // namespace fasplice
