/*
 * Empties the heap of held lines up to a given start, least start first, and ends an unfinished
 * line before each one.
 */
#include "annotate/sorted_output.h"

namespace fasplice {

void SortedOutput::release_through(std::uint64_t start) {
  while (!held_.empty() && held_.front().start <= start) {
    // Moves the top line to the back, where it can be read and removed.
    std::pop_heap(held_.begin(), held_.end(), goes_later);
    end_open_line();
    const std::string& text = held_.back().text.text();
    out_.append(text);
    last_line_ended_ = text.ends_with('\n');
    held_.pop_back();
  }
}

// The largest start there is, so no held line stays behind.
void SortedOutput::release_all() { release_through(static_cast<std::uint64_t>(-1)); }

}  // namespace fasplice
