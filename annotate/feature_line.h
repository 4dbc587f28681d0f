#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/io/error.h"
#include "base/text/line_tabs.h"

namespace fasplice {

// Reads a whole decimal number (digits only, at most 2^62); false for anything else.
bool parse_position(std::string_view digits, std::uint64_t& position);

// A line that names a feature rather than a comment or a header: BED's "track" and "browser"
// lines, blank lines and lines that start with '#' do not.
bool is_feature_line(std::string_view text);

// The columns of a GFF3 or GTF feature line, as views into the line.
struct GffLine {
  std::string_view seqid;
  std::string_view up_to_start;      // columns 1 to 3, each followed by its tab
  std::string_view source_and_type;  // columns 2 and 3, each followed by its tab
  std::string_view type;
  std::uint64_t start = 0;            // column 4, from 1
  std::uint64_t end = 0;              // column 5, from 1, inclusive
  std::string_view after_end;         // columns 6 to 9 with the tab before each
  std::string_view score_and_strand;  // columns 6 and 7 and the tab between them
  char strand = '.';
  std::string_view phase;
  std::string_view attributes;
};

// Splits and checks one feature line: nine tab-separated columns, start and end whole numbers
// with 1 <= start <= end, strand one of "+-.?", phase one of "012.". Throws Error naming the file
// and line otherwise.
GffLine parse_gff_line(std::string_view text, const std::string& path, std::uint64_t line_number);
// The same, with the line's tabs found already.
GffLine parse_gff_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                       std::uint64_t line_number);
// The same into `line`, which a lifter keeps from line to line: no copy of the columns.
void parse_gff_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                    std::uint64_t line_number, GffLine& line);

// The columns of a BED line, as views into the line: chrom, chromStart, chromEnd and up to nine
// more; columns past the twelfth stay together in `extra` with the tab before each.
struct BedLine {
  static constexpr std::size_t kKnownColumns = 12;
  std::array<std::string_view, kKnownColumns> columns;
  std::size_t column_count = 0;  // of `columns`
  std::string_view extra;
  std::uint64_t start = 0;  // from 0
  std::uint64_t end = 0;    // exclusive
};

// Splits and checks one BED line: at least three tab-separated columns, start and end whole
// numbers with start <= end. Throws Error naming the file and line otherwise.
BedLine parse_bed_line(std::string_view text, const std::string& path, std::uint64_t line_number);
// The same, with the line's tabs found already.
BedLine parse_bed_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                       std::uint64_t line_number);
// The same into `line`, which a lifter keeps from line to line: no copy of the columns.
void parse_bed_line(std::string_view text, const LineTabs& tabs, const std::string& path,
                    std::uint64_t line_number, BedLine& line);

}  // namespace fasplice
