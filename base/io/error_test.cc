#include "base/io/error.h"

#include <gtest/gtest.h>

#include <string>

namespace fasplice {
namespace {

using namespace std::string_literals;

TEST(Quoted, EscapesEveryByteThatCannotBeShown) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"chr1", "'chr1'"},
      {"", "''"},
      {"it's a path/with spaces", "'it's a path/with spaces'"},
      // A NUL would end the printed message; the other control bytes would move the cursor.
      {"chr\0x"s, "'chr\\0x'"},
      {"a\tb\nc\rd", "'a\\tb\\nc\\rd'"},
      {"\x01\x1b[31m\x7f", "'\\x01\\x1b[31m\\x7f'"},
      // A backslash is doubled, so that an escape is never ambiguous.
      {"a\\x01", "'a\\\\x01'"},
      // UTF-8 is shown as it is; bytes that are not, one escape each.
      {"g\xc3\xa9n\xc3\xa8s \xe2\x86\x92 \xf0\x9f\xa7\xac",
       "'g\xc3\xa9n\xc3\xa8s \xe2\x86\x92 \xf0\x9f\xa7\xac'"},
      {"\xff\xc3", "'\\xff\\xc3'"},
      {"\xc3(", "'\\xc3('"},
      {"\xc0\xaf", "'\\xc0\\xaf'"},                    // an overlong '/'
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},           // a surrogate
      {"\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},  // past U+10FFFF
      {"\xc2\x85", "'\\xc2\\x85'"},                    // a C1 control
      {"\xe2\x82", "'\\xe2\\x82'"},                    // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_quotes(c.text), c.shown) << c.shown;
  }
}

TEST(Quoted, CutsLongTextAtItsLimit) {
  EXPECT_EQ(in_quotes("abcdef", 3), "'abc...'");
  EXPECT_EQ(in_quotes("abc", 3), "'abc'");
  EXPECT_EQ(in_quotes("a\0cdef"s, 2), "'a\\0...'");
}

TEST(FileLine, NamesTheFileAndTheLine) {
  EXPECT_EQ(numbered_line(7), "line 7");
  EXPECT_EQ(file_line("edits.tsv", 12), "'edits.tsv' line 12");
  EXPECT_EQ(line_message("a\tb.bed", 18446744073709551615u, "no tab"),
            "'a\\tb.bed' line 18446744073709551615: no tab");
  try {
    throw_line_error("dir/a\nb.gtf", 3, "the start 'x' is not a whole number");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "'dir/a\\nb.gtf' line 3: the start 'x' is not a whole number");
  }
}

}  // namespace
}  // namespace fasplice
