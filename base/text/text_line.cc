/*
 * Cuts a text in memory into lines, one a call, by shrinking the view of what is left.
 */
#include "base/text/text_line.h"

namespace fasplice {

bool TextLines::next(TextLine& line) {
  if (rest_.empty()) return false;
  // The scan adds to the count, so a reused line starts from 0.
  line.tabs.count = 0;
  const std::size_t feed = scan_line(rest_.data(), 0, rest_.size(), line.tabs);
  rest_.remove_prefix(cut_line(rest_.data(), feed, rest_.size(), line));
  line.number = ++line_number_;
  return true;
}

}  // namespace fasplice
