/*
 * Serves a file as one forward stream of bytes, either straight from disk or through the inflater,
 * with the choice made once from the first two bytes. The file offset counts bytes on disk, so for
 * gzip input it runs apart from the decompressed position.
 */
#include "annotate/annotation_input.h"

#include "fasta/io/error.h"

namespace fasplice {
namespace {

constexpr std::size_t kCompressedPieceBytes = 256 << 10;

}  // namespace

AnnotationInput::AnnotationInput(const std::string& path)
    : path_(path), file_(open_for_reading(path)) {
  unsigned char magic[2];
  // Reads at offset 0 without moving `file_offset_`, so the first read() still delivers these two
  // bytes.
  std::size_t got = pread_full(file_.get(), reinterpret_cast<char*>(magic), sizeof magic, 0, path);
  compressed_ = got == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  if (compressed_) {
    inflater_ = std::make_unique<GzipInflater>();
    compressed_bytes_ = std::make_unique_for_overwrite<unsigned char[]>(kCompressedPieceBytes);
  }
}

std::size_t AnnotationInput::read(char* buffer, std::size_t size) {
  if (compressed_) return inflate(buffer, size);
  std::size_t got = pread_full(file_.get(), buffer, size, file_offset_, path_);
  file_offset_ += got;
  return got;
}

std::size_t AnnotationInput::inflate(char* buffer, std::size_t size) {
  std::size_t produced = 0;
  while (produced < size) {
    // Refills only once the whole piece is used up, as the new one overwrites it. A short piece
    // marks the end; a file that ends exactly on a piece boundary takes one more read, of 0 bytes.
    if (compressed_position_ == compressed_size_ && !file_ended_) {
      compressed_size_ = pread_full(file_.get(), reinterpret_cast<char*>(compressed_bytes_.get()),
                                    kCompressedPieceBytes, file_offset_, path_);
      file_offset_ += compressed_size_;
      compressed_position_ = 0;
      file_ended_ = compressed_size_ < kCompressedPieceBytes;
    }
    const bool no_input_left = compressed_position_ == compressed_size_ && file_ended_;
    // Running out of input is a proper end only between members; within one, the inflater is still
    // called, as it may hold output that did not fit before.
    if (no_input_left && at_member_start_) break;  // the last member ended where the file ends
    std::size_t consumed = 0, made = 0;
    GzipInflater::Status status = inflater_->inflate(
        compressed_bytes_.get() + compressed_position_, compressed_size_ - compressed_position_,
        consumed, buffer + produced, size - produced, made);
    compressed_position_ += consumed;
    produced += made;
    at_member_start_ = false;
    if (status == GzipInflater::Status::kCorrupt) {
      throw Error("'" + path_ + "' is corrupt: the gzip data does not decompress");
    }
    if (status == GzipInflater::Status::kMemberEnd) {
      inflater_->reset();  // another member may follow: it continues the same stream
      // Set even when the buffer is now full, so that the next call can tell a finished file from
      // a truncated one.
      at_member_start_ = true;
    } else if (no_input_left && consumed == 0 && made == 0) {
      throw Error("'" + path_ + "' is truncated: the gzip data ends in the middle");
    }
  }
  return produced;
}

}  // namespace fasplice
