#include "base/text/line_reader.h"

#include <cstring>

#include "base/io/error.h"

namespace fasplice {
namespace {

// Measured faster than 1 MiB: the bytes read are still in the cache when they are parsed.
constexpr std::size_t kBufferBytes = 256 << 10;
constexpr std::size_t kLongestLineBytes = 64 << 20;

}  // namespace

LineReader::LineReader(ByteSource& input)
    : input_(input),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)),
      capacity_(kBufferBytes) {}

bool LineReader::next(TextLine& line) {
  line.tabs.count = 0;
  std::size_t scanned = 0;  // bytes of the line known to hold no line feed
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const std::size_t held = end_ - begin_;
    const std::size_t feed = scan_line(start, scanned, held, line.tabs);
    if (feed < held || (input_ended_ && held > 0)) {
      begin_ += cut_line(start, feed, held, line);
      line.number = ++line_number_;
      return true;
    }
    if (input_ended_) return false;
    scanned = held;
    refill();  // keeps the line's bytes at the start of the buffer
  }
}

void LineReader::refill() {
  ++refills_;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    if (capacity_ >= kLongestLineBytes) {
      throw_line_error(
          input_.path(), line_number_ + 1,
          "the line is longer than " + std::to_string(kLongestLineBytes >> 20) + " MiB");
    }
    auto larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  const std::size_t got = input_.read_at(buffer_.get() + end_, capacity_ - end_, input_offset_);
  input_offset_ += got;
  end_ += got;
  input_ended_ = got == 0;
}

}  // namespace fasplice
