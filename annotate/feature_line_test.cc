/*
 * Holds parse_position() to a table of accepted and refused texts, on both sides of its
 * eight-digit step and of the limit 2^62.
 */
#include "annotate/feature_line.h"

#include <gtest/gtest.h>

#include <string>

namespace fasplice {
namespace {

TEST(ParsePositionTest, ReadsWholeNumbersOfAnyLengthAndRefusesTheRest) {
  struct Case {
    const char* digits;
    bool valid;
    std::uint64_t value;
  };
  // Seven digits run the loop alone, eight the eight-digit step alone, nine and more both.
  const Case cases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"1234567", true, 1234567},
      {"12345678", true, 12345678},
      {"98765432", true, 98765432},
      {"123456789", true, 123456789},
      {"2725198000", true, 2725198000},
      {"4611686018427387904", true, 4611686018427387904u},  // 2^62
      {"4611686018427387905", false, 0},
      {"12345678901234567890", false, 0},
      {"", false, 0},
      {"1234567:", false, 0},  // ':' and '/' stand next to the digits in ASCII
      {"/2345678", false, 0},
      {"1234 678", false, 0},
      {"12345678x", false, 0},
      {"-1", false, 0},
      {"1e5", false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.digits);
    // No case expects 99, so it shows that a refused text leaves the output untouched and that an
    // accepted "0" is written.
    std::uint64_t value = 99;
    EXPECT_EQ(parse_position(test.digits, value), test.valid);
    EXPECT_EQ(value, test.valid ? test.value : 99);
  }
}

}  // namespace
}  // namespace fasplice
