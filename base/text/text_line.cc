#include "base/text/text_line.h"

namespace fasplice {

std::size_t cut_line(const char* start, std::size_t feed, std::size_t held, TextLine& line) {
  const bool has_feed = feed < held;
  std::size_t text_bytes = feed;
  if (has_feed && text_bytes > 0 && start[text_bytes - 1] == '\r') --text_bytes;
  line.text = std::string_view(start, text_bytes);
  line.ending = std::string_view(start + text_bytes, feed - text_bytes + has_feed);
  return feed + has_feed;
}

bool TextLines::next(TextLine& line) {
  if (rest_.empty()) return false;
  line.tabs.count = 0;
  const std::size_t feed = scan_line(rest_.data(), 0, rest_.size(), line.tabs);
  rest_.remove_prefix(cut_line(rest_.data(), feed, rest_.size(), line));
  line.number = ++line_number_;
  return true;
}

}  // namespace fasplice
