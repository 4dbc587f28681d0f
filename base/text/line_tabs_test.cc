/*
 * Checks the block-wise scans against a plain byte-by-byte one on random lines, and checks that a
 * scan resumed in mid-line adds up to the same tabs. In the random test both the scan chosen for
 * the processor and the narrow one run on each text.
 */
#include "base/text/line_tabs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fasplice {
namespace {

struct Found {
  std::size_t feed;
  std::vector<std::uint32_t> kept;
  std::size_t count;
};

// The expected result, found without blocks or masks; a text with no feed gives its size, as
// scan_line() does.
Found reference_scan(const std::string& text, std::size_t from) {
  Found found{text.size(), {}, 0};
  for (std::size_t at = from; at < text.size(); ++at) {
    if (text[at] == '\n') {
      found.feed = at;
      break;
    }
    if (text[at] != '\t') continue;
    if (found.kept.size() < LineTabs::kKept) found.kept.push_back(static_cast<std::uint32_t>(at));
    ++found.count;
  }
  return found;
}

Found scanned(decltype(&scan_line) scan, const std::string& text, std::size_t from) {
  LineTabs tabs;
  const std::size_t feed = scan(text.data(), from, text.size(), tabs);
  // `count` may exceed what `at` holds, so the copy stops at the kept tabs; entries past `count`
  // are unset.
  return {feed,
          std::vector<std::uint32_t>(tabs.at, tabs.at + std::min(tabs.count, LineTabs::kKept)),
          tabs.count};
}

// Lines of every length around the 64-byte blocks, with tabs and line feeds anywhere (in a
// block's first and last byte too), and more tabs than are kept.
TEST(LineTabsTest, BothBuildsFindTheLineEndAndTheTabsBeforeIt) {
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 300; ++size) {
    for (int variant = 0; variant < 8; ++variant) {
      std::string text(size, 'a');
      for (char& byte : text) {
        // About 6 bytes in 64 are tabs and, in odd variants, 1 in 64 is a feed; in even variants
        // the scan runs to the end of the text.
        const unsigned roll = random() % 64;
        byte = roll < 6 ? '\t' : roll == 6 && variant % 2 == 1 ? '\n' : 'a' + roll % 26;
      }
      // May equal `size`, which leaves nothing to scan.
      const std::size_t from = variant < 4 ? 0 : random() % (size + 1);
      SCOPED_TRACE("size " + std::to_string(size) + " from " + std::to_string(from));
      const Found expected = reference_scan(text, from);
      for (auto scan : {&scan_line, &scan_line_narrow}) {
        const Found found = scanned(scan, text, from);
        EXPECT_EQ(found.feed, expected.feed);
        EXPECT_EQ(found.count, expected.count);
        EXPECT_EQ(found.kept, expected.kept);
      }
    }
  }
}

TEST(LineTabsTest, AScanResumedAfterMoreBytesArriveFindsWhatOneScanFinds) {
  // Tabs stand at 70, 72 and 74 to 173. The cut at 90 leaves 18 in the first part, which fills the
  // twelve kept, and the second part adds 84 to the count alone: 102.
  const std::string line = std::string(70, 'x') + "\t1\t2" + std::string(100, '\t') + "y\n";
  LineTabs tabs;
  const std::size_t part = 90;
  ASSERT_EQ(scan_line(line.data(), 0, part, tabs), part);
  EXPECT_EQ(scan_line(line.data(), part, line.size(), tabs), line.size() - 1);
  const LineTabs whole = tabs_of(line.data(), line.size() - 1);
  EXPECT_EQ(tabs.count, whole.count);
  EXPECT_EQ(std::vector<std::uint32_t>(tabs.at, tabs.at + LineTabs::kKept),
            std::vector<std::uint32_t>(whole.at, whole.at + LineTabs::kKept));
  EXPECT_EQ(whole.count, 102u);
  EXPECT_EQ(whole.at[0], 70u);
  EXPECT_EQ(whole.at[1], 72u);
}

}  // namespace
}  // namespace fasplice
