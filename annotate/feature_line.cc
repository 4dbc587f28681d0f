#include "annotate/feature_line.h"

#include <bit>
#include <cstring>

#include "fasta/io/error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fasplice {
namespace {

constexpr std::uint64_t kLargestPosition = std::uint64_t{1} << 62;

// Up to `most` columns of `text`, split at tabs; the last one holds the rest of the line.
std::size_t split_columns(std::string_view text, std::string_view* columns, std::size_t most) {
  std::size_t count = 0;
  std::size_t from = 0;
  while (count + 1 < most) {
    const std::size_t tab = text.find('\t', from);
    if (tab == std::string_view::npos) break;
    columns[count++] = text.substr(from, tab - from);
    from = tab + 1;
  }
  columns[count++] = text.substr(from);
  return count;
}

// The high bit of every byte of `word` that is a tab (exact: no carry crosses a byte). The
// first byte in memory is the lowest.
static_assert(std::endian::native == std::endian::little);
std::uint64_t tab_bytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ 0x0909090909090909ULL;  // tabs become zero bytes
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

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
  std::uint64_t figures = word - kZeros;
  figures = (figures * 10 + (figures >> 8)) & 0x00FF00FF00FF00FFULL;    // pairs
  figures = (figures * 100 + (figures >> 16)) & 0x0000FFFF0000FFFFULL;  // fours
  value = (figures * 10000 + (figures >> 32)) & 0x00000000FFFFFFFFULL;  // eight
  return true;
}

std::string shown(std::string_view value) {
  constexpr std::size_t kShownBytes = 40;
  std::string text(1, '\'');
  text.append(value.substr(0, kShownBytes));
  text.append(value.size() > kShownBytes ? "...'" : "'");
  return text;
}

std::uint64_t position_in(std::string_view column, const char* what, const std::string& path,
                          std::uint64_t line_number) {
  std::uint64_t position = 0;
  if (!parse_position(column, position)) {
    throw_line_error(path, line_number,
                     std::string("the ") + what + " " + shown(column) + " is not a whole number");
  }
  return position;
}

}  // namespace

bool parse_position(std::string_view digits, std::uint64_t& position) {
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
  for (std::string_view word : {std::string_view("track"), std::string_view("browser")}) {
    if (text.starts_with(word) &&
        (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t')) {
      return false;
    }
  }
  return true;
}

void throw_line_error(const std::string& path, std::uint64_t line_number, const std::string& what) {
  throw Error("'" + path + "' line " + std::to_string(line_number) + ": " + what);
}

GffLine parse_gff_line(std::string_view text, const std::string& path, std::uint64_t line_number) {
  // Columns 1 to 8 are short: sixteen or eight bytes at a time find their tabs faster than a call
  // per column.
  constexpr std::size_t kColumns = 9;
  const char* const bytes = text.data();
  std::size_t column_starts[kColumns + 1];
  std::size_t count = 1;
  column_starts[0] = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  for (; at + 16 <= text.size() && count < kColumns; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    auto tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab)));
    for (; tabs != 0 && count < kColumns; tabs &= tabs - 1) {
      column_starts[count++] = at + static_cast<std::size_t>(std::countr_zero(tabs)) + 1;
    }
  }
#endif
  for (; at + 8 <= text.size() && count < kColumns; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    for (std::uint64_t tabs = tab_bytes(word); tabs != 0 && count < kColumns; tabs &= tabs - 1) {
      column_starts[count++] = at + static_cast<std::size_t>(std::countr_zero(tabs)) / 8 + 1;
    }
  }
  for (; at < text.size() && count < kColumns; ++at) {
    if (bytes[at] == '\t') column_starts[count++] = at + 1;
  }
  if (count < kColumns) {
    throw_line_error(path, line_number,
                     "expected 9 tab-separated columns, found " + std::to_string(count));
  }
  column_starts[kColumns] = text.size() + 1;
  // Views without the bounds checks of substr(): every start lies within the line.
  const auto column = [&](std::size_t index) {
    return std::string_view(bytes + column_starts[index],
                            column_starts[index + 1] - 1 - column_starts[index]);
  };
  const auto from = [&](std::size_t begin, std::size_t end) {
    return std::string_view(bytes + begin, end - begin);
  };
  GffLine line;
  line.attributes = column(8);
  if (std::memchr(line.attributes.data(), '\t', line.attributes.size()) != nullptr) {
    throw_line_error(path, line_number, "expected 9 tab-separated columns, found more");
  }
  line.seqid = column(0);
  line.type = column(2);
  line.source_and_type = from(column_starts[1], column_starts[3]);
  line.start = position_in(column(3), "start", path, line_number);
  line.end = position_in(column(4), "end", path, line_number);
  if (line.start == 0) {
    throw_line_error(path, line_number, "the start is 0: positions count from 1");
  }
  if (line.end < line.start) {
    throw_line_error(path, line_number,
                     "the end " + std::to_string(line.end) + " is before the start " +
                         std::to_string(line.start));
  }
  line.after_end = from(column_starts[5] - 1, text.size());
  line.score_and_strand = from(column_starts[5], column_starts[7] - 1);
  const std::string_view strand = column(6);
  if (strand.size() != 1 ||
      (strand[0] != '+' && strand[0] != '-' && strand[0] != '.' && strand[0] != '?')) {
    throw_line_error(path, line_number, "the strand " + shown(strand) + " is not +, -, . or ?");
  }
  line.strand = strand[0];
  line.phase = column(7);
  if (line.phase.size() != 1 ||
      (line.phase[0] != '.' && (line.phase[0] < '0' || line.phase[0] > '2'))) {
    throw_line_error(path, line_number, "the phase " + shown(line.phase) + " is not 0, 1, 2 or .");
  }
  return line;
}

BedLine parse_bed_line(std::string_view text, const std::string& path, std::uint64_t line_number) {
  BedLine line;
  std::string_view columns[BedLine::kKnownColumns + 1];
  std::size_t count = split_columns(text, columns, BedLine::kKnownColumns + 1);
  if (count < 3) {
    throw_line_error(path, line_number,
                     "expected at least 3 tab-separated columns (chrom, start, end), found " +
                         std::to_string(count));
  }
  if (count > BedLine::kKnownColumns) {
    line.extra = std::string_view(columns[BedLine::kKnownColumns].data() - 1,
                                  columns[BedLine::kKnownColumns].size() + 1);
    count = BedLine::kKnownColumns;
  }
  for (std::size_t i = 0; i < count; ++i) line.columns[i] = columns[i];
  line.column_count = count;
  line.start = position_in(columns[1], "start", path, line_number);
  line.end = position_in(columns[2], "end", path, line_number);
  if (line.end < line.start) {
    throw_line_error(path, line_number,
                     "the end " + std::to_string(line.end) + " is before the start " +
                         std::to_string(line.start));
  }
  return line;
}

}  // namespace fasplice
