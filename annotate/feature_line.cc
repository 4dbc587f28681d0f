/*
 * Splits GFF3, GTF and BED feature lines into views and checks their numbers. The shorter
 * overloads find the tabs and pass them on to the overload that fills a line given by the caller,
 * where the checks are made. Positions go through position_in(), which turns a refusal by
 * parse_position() into an Error naming file and line. The views point into the text passed in, so
 * that text must outlive the parsed line.
 */
#include "annotate/feature_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/io/error.h"

namespace fasplice {
namespace {

// With positions at most 2^62, the sum of two, at most 2^63, still fits in 64 unsigned bits.
constexpr std::uint64_t kLargestPosition = std::uint64_t{1} << 62;

// eight_digits() takes the lowest byte of the word as the first digit, which holds only where
// memory starts with the lowest byte.
static_assert(std::endian::native == std::endian::little);

// The number that the eight ASCII digits of `word` write (first in memory, most significant), or
// false when a byte of `word` is not a digit.
bool eight_digits(std::uint64_t word, std::uint64_t& value) {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  // Bytes 0x30 to 0x3F pass the first test; adding 6 moves 0x3A to 0x3F out of it, without a
  // carry into the next byte.
  if ((word & kHighNibbles) != kZeros ||
      ((word + 0x0606060606060606ULL) & kHighNibbles) != kZeros) {
    return false;
  }
  // Each byte now holds 0 to 9, the first digit lowest. For "12345678" the low lane becomes 1 * 10
  // + 2 = 12, then 12 * 100 + 34 = 1234, then 1234 * 10000 + 5678 = 12345678. The masks drop the
  // lanes in between, which hold mixed sums such as 2 * 10 + 3. As 99 fits in one byte and 9999 in
  // two, no lane carries into the next.
  std::uint64_t figures = word - kZeros;
  figures = (figures * 10 + (figures >> 8)) & 0x00FF00FF00FF00FFULL;    // pairs
  figures = (figures * 100 + (figures >> 16)) & 0x0000FFFF0000FFFFULL;  // fours
  value = (figures * 10000 + (figures >> 32)) & 0x00000000FFFFFFFFULL;  // eight
  return true;
}

// Bytes of a column shown in a message.
constexpr std::size_t kShownBytes = 40;

// An empty column, a sign and a number above 2^62 end in the same message, since parse_position()
// does not say why it refused.
std::uint64_t position_in(std::string_view column, const char* what, const std::string& path,
                          std::uint64_t line_number) {
  std::uint64_t position = 0;
  if (!parse_position(column, position)) {
    throw_line_error(path, line_number,
                     std::string("the ") + what + " " + in_quotes(column, kShownBytes) +
                         " is not a whole number");
  }
  return position;
}

}  // namespace

// Writes `position` only on success, so a refusal leaves the caller's value as it was.
bool parse_position(std::string_view digits, std::uint64_t& position) {
  // Nineteen digits stay below 2^64 (the largest is 9999999999999999999), so `value` cannot wrap
  // before it is compared with the limit; twenty could.
  if (digits.empty() || digits.size() > 19) return false;
  std::uint64_t value = 0;
  std::size_t at = 0;
  // Positions of genomes have nine or ten digits: eight at a time, then one by one.
  if (digits.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, digits.data(), 8);
    if (!eight_digits(word, value)) return false;
    at = 8;
  }
  for (; at < digits.size(); ++at) {
    // A byte below '0' wraps to a huge unsigned number, so the one comparison refuses both sides
    // of the digits.
    const unsigned figure = static_cast<unsigned char>(digits[at]) - unsigned{'0'};
    if (figure > 9) return false;
    value = value * 10 + figure;
  }
  if (value > kLargestPosition) return false;
  position = value;
  return true;
}

bool is_feature_line(std::string_view text) {
  if (text.empty() || text[0] == '#') return false;
  // The header word must end there: a record named "track1" is still a feature.
  for (std::string_view word : {std::string_view("track"), std::string_view("browser")}) {
    if (text.starts_with(word) &&
        (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t')) {
      return false;
    }
  }
  return true;
}

GffLine parse_gff_line(std::string_view text, const std::string& path, std::uint64_t line_number) {
  return parse_gff_line(text, tabs_of(text.data(), text.size()), path, line_number);
}

GffLine parse_gff_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                       std::uint64_t line_number) {
  GffLine line;
  parse_gff_line(text, tabs, path, line_number, line);
  return line;
}

void parse_gff_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                    std::uint64_t line_number, GffLine& line) {
  constexpr std::size_t kColumns = 9;
  // Checked first, since the code below reads tabs.at[0] to tabs.at[7].
  if (tabs.count != kColumns - 1) {
    throw_line_error(
        path, line_number,
        tabs.count < kColumns - 1
            ? "expected 9 tab-separated columns, found " + std::to_string(tabs.count + 1)
            : std::string("expected 9 tab-separated columns, found more"));
  }
  const char* const bytes = text.data();
  // Views without the bounds checks of substr(): every tab lies within the line.
  const auto from = [&](std::size_t begin, std::size_t end) {
    return std::string_view(bytes + begin, end - begin);
  };
  const auto column = [&](std::size_t index) {
    return from(index == 0 ? 0 : tabs.at[index - 1] + 1,
                index == kColumns - 1 ? text.size() : tabs.at[index]);
  };
  // `line` may hold the columns of an earlier line, so each field is set anew. An Error below
  // leaves it half filled, and it must not be used then.
  line.attributes = column(8);
  line.seqid = column(0);
  line.type = column(2);
  // up_to_start ends with its tab and after_end begins with one, so up_to_start, a start, a tab,
  // an end and after_end make up a whole line again.
  line.up_to_start = from(0, tabs.at[2] + 1);
  line.source_and_type = from(tabs.at[0] + 1, tabs.at[2] + 1);
  line.start = position_in(column(3), "start", path, line_number);
  line.end = position_in(column(4), "end", path, line_number);
  // Needs its own test: parse_position() accepts 0, which a BED line may have as its start.
  if (line.start == 0) {
    throw_line_error(path, line_number, "the start is 0: positions count from 1");
  }
  if (line.end < line.start) {
    throw_line_error(path, line_number,
                     "the end " + std::to_string(line.end) + " is before the start " +
                         std::to_string(line.start));
  }
  line.after_end = from(tabs.at[4], text.size());
  line.score_and_strand = from(tabs.at[4] + 1, tabs.at[6]);
  const std::string_view strand = column(6);
  // The size test comes first, so that strand[0] is not read from an empty column.
  if (strand.size() != 1 ||
      (strand[0] != '+' && strand[0] != '-' && strand[0] != '.' && strand[0] != '?')) {
    throw_line_error(path, line_number,
                     "the strand " + in_quotes(strand, kShownBytes) + " is not +, -, . or ?");
  }
  line.strand = strand[0];
  line.phase = column(7);
  if (line.phase.size() != 1 ||
      (line.phase[0] != '.' && (line.phase[0] < '0' || line.phase[0] > '2'))) {
    throw_line_error(path, line_number,
                     "the phase " + in_quotes(line.phase, kShownBytes) + " is not 0, 1, 2 or .");
  }
}

BedLine parse_bed_line(std::string_view text, const std::string& path, std::uint64_t line_number) {
  return parse_bed_line(text, tabs_of(text.data(), text.size()), path, line_number);
}

BedLine parse_bed_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                       std::uint64_t line_number) {
  BedLine line;
  parse_bed_line(text, tabs, path, line_number, line);
  return line;
}

void parse_bed_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                    std::uint64_t line_number, BedLine& line) {
  // `extra` below reads tabs.at[11], the twelfth tab.
  static_assert(LineTabs::kKept >= BedLine::kKnownColumns);
  if (tabs.count < 2) {
    throw_line_error(path, line_number,
                     "expected at least 3 tab-separated columns (chrom, start, end), found " +
                         std::to_string(tabs.count + 1));
  }
  // A line of 6 columns has 5 tabs and fills 6; one of 14 has 13 tabs, fills 12 and leaves the
  // last two to `extra`.
  line.column_count = std::min(tabs.count + 1, BedLine::kKnownColumns);
  for (std::size_t i = 0; i < line.column_count; ++i) {
    const std::size_t begin = i == 0 ? 0 : tabs.at[i - 1] + 1;
    const std::size_t end = i < tabs.count ? tabs.at[i] : text.size();
    line.columns[i] = std::string_view(text.data() + begin, end - begin);
  }
  // The columns that the line lacks read empty, whatever the line before held.
  std::fill(line.columns.begin() + static_cast<std::ptrdiff_t>(line.column_count),
            line.columns.end(), std::string_view());
  line.extra = tabs.count >= BedLine::kKnownColumns
                   ? text.substr(tabs.at[BedLine::kKnownColumns - 1])
                   : std::string_view();
  line.start = position_in(line.columns[1], "start", path, line_number);
  line.end = position_in(line.columns[2], "end", path, line_number);
  // Equal positions pass: here they are an empty interval, in a GFF line a single residue.
  if (line.end < line.start) {
    throw_line_error(path, line_number,
                     "the end " + std::to_string(line.end) + " is before the start " +
                         std::to_string(line.start));
  }
}

}  // namespace fasplice
