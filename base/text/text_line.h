#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text/line_tabs.h"

namespace fasplice {

// One line of a text file: its bytes without the line end, and the line end as it stood ("\n",
// "\r\n", or empty for a last line without one).
struct TextLine {
  std::string_view text;
  std::string_view ending;
  std::uint64_t number = 0;  // from 1
  LineTabs tabs;             // of `text`
};

// Sets `line`'s text and ending to the line that starts at `start` and whose line feed stands at
// offset `feed`, or that ends without one where `feed` is `held`, the bytes there are. Returns the
// bytes the line takes, its line feed included. Inline: it runs once a line of every annotation.
inline std::size_t cut_line(const char* start, std::size_t feed, std::size_t held, TextLine& line) {
  const bool has_feed = feed < held;
  std::size_t text_bytes = feed;
  if (has_feed && text_bytes > 0 && start[text_bytes - 1] == '\r') --text_bytes;
  line.text = std::string_view(start, text_bytes);
  line.ending = std::string_view(start + text_bytes, feed - text_bytes + has_feed);
  return feed + has_feed;
}

// The lines of a text held in memory, with their tabs, as LineReader reads those of a file. A
// line is valid as long as the text.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}

  // False at the end of the text.
  bool next(TextLine& line);

 private:
  std::string_view rest_;
  std::uint64_t line_number_ = 0;
};

}  // namespace fasplice
