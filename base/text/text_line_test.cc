/*
 * Checks that lines and columns come out with their exact bytes, endings and numbers, whether cut
 * from memory or read through a LineReader. lines_of() drains either kind of reader into owned
 * copies that can be compared whole.
 */
#include "base/text/text_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/source/memory_source.h"
#include "base/text/line_reader.h"

namespace fasplice {
namespace {

// Owns its strings, since a LineReader's line is valid only until the next one.
struct Line {
  std::string text, ending;
  std::uint64_t number;
  std::vector<std::string> columns;  // as far as their tabs are kept
  std::size_t tabs;
  bool operator==(const Line&) const = default;
};

template <class Lines>
std::vector<Line> lines_of(Lines& lines) {
  std::vector<Line> all;
  for (TextLine line; lines.next(line);) {
    Line& got = all.emplace_back(
        Line{std::string(line.text), std::string(line.ending), line.number, {}, line.tabs.count});
    // A line with n tabs has n + 1 columns, but only columns 0 to 11 have the tab offsets that
    // column_of() needs.
    for (std::size_t i = 0; i <= std::min(line.tabs.count, LineTabs::kKept - 1); ++i) {
      got.columns.emplace_back(column_of(line.text, line.tabs, i));
    }
  }
  return all;
}

TEST(TextLinesTest, CutsLinesAndColumnsAsTheyStand) {
  using Lines = std::vector<Line>;
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {{"", "\n", 1, {""}, 0}}},
      {"a\tb\n\tc\t\r\nlast\t",
       {{"a\tb", "\n", 1, {"a", "b"}, 1},
        {"\tc\t", "\r\n", 2, {"", "c", ""}, 2},
        {"last\t", "", 3, {"last", ""}, 1}}},
      // A carriage return ends a line only before a line feed.
      {"a\rb\r\r\n\r", {{"a\rb\r", "\r\n", 1, {"a\rb\r"}, 0}, {"\r", "", 2, {"\r"}, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextLines lines(c.text);
    EXPECT_EQ(lines_of(lines), c.lines);
  }
}

// Lines of any length around LineReader's buffer and the scan's 64-byte blocks: a text in memory
// is cut as a file of the same bytes is read.
TEST(TextLinesTest, AgreeWithTheLinesReadFromAFile) {
  std::mt19937 random(11);
  const char kBytes[] = {'\n', '\r', '\t', 'a', 'b'};
  // 63 to 65 straddle one scan block; 300,000 exceeds the 262,144 bytes the reader's buffer first
  // holds, so that text arrives in more than one read.
  for (std::size_t size : {1, 63, 64, 65, 1000, 300'000}) {
    std::string text(size, 'a');
    for (char& byte : text) byte = kBytes[random() % (size > 1000 ? 40 : 5) % 5];
    SCOPED_TRACE("size " + std::to_string(size));
    TextLines in_memory(text);
    MemorySource file("text", text);
    LineReader from_file(file);
    const std::vector<Line> expected = lines_of(from_file);
    EXPECT_EQ(lines_of(in_memory), expected);
    // Two empty results would agree as well.
    EXPECT_FALSE(expected.empty());
  }
}

TEST(ColumnOfTest, KeepsTheColumnsOfLinesWithMoreTabsThanKept) {
  std::string text = "c0";
  for (int i = 1; i < 20; ++i) text.append("\tc").append(std::to_string(i));
  const LineTabs tabs = tabs_of(text.data(), text.size());
  ASSERT_EQ(tabs.count, 19u);
  // Column 11 is the last to have both its tabs kept, at[10] and at[11].
  for (std::size_t i = 0; i < LineTabs::kKept; ++i) {
    EXPECT_EQ(column_of(text, tabs, i), std::string("c").append(std::to_string(i)));
  }
}

}  // namespace
}  // namespace fasplice
