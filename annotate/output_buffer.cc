#include "annotate/output_buffer.h"

#include <cstring>

namespace fasplice {

OutputBuffer::OutputBuffer(ReplacingFile& file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kCapacityBytes)) {}

void OutputBuffer::append_large(std::string_view bytes) {
  flush();
  if (bytes.size() >= kCapacityBytes / 2) {
    file_.write(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  size_ = bytes.size();
}

void OutputBuffer::append_number(std::uint64_t number) {
  // Two digits at a time from the end: measured cheaper than std::to_chars here.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445"
      "46"
      "47484950515253545556575859606162636465666768697071727374757677787980818283848586878889909192"
      "93"
      "949596979899";
  char digits[20];
  char* first = digits + sizeof digits;
  while (number >= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (number % 100), 2);
    number /= 100;
  }
  if (number >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * number, 2);
  } else {
    *--first = static_cast<char>('0' + number);
  }
  append(std::string_view(first, digits + sizeof digits - first));
}

void OutputBuffer::flush() {
  if (size_ > 0) file_.write(buffer_.get(), size_);
  size_ = 0;
}

}  // namespace fasplice
