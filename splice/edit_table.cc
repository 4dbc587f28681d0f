/*
 * Turns a tab-separated table into a list of edits, one line at a time, and stops at the first
 * line that breaks a rule. read_edit_table drops blank and comment lines and hands each remaining
 * one to parse_line, together with a LineError that knows the path and line number. The checks go
 * from the shape of the line to its values, so the later steps can rely on columns that exist and
 * are not empty.
 */
#include "splice/edit_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string_view>

#include "base/io/error.h"
#include "base/source/byte_source.h"
#include "base/text/line_reader.h"

namespace fasplice {
namespace {

constexpr std::size_t kMinColumns = 4;
constexpr std::size_t kMaxColumns = 6;

class LineError {
 public:
  // Keeps a reference to the path, so it must not outlive the caller's string.
  LineError(const std::string& path, std::uint64_t line) : path_(path), line_(line) {}
  [[noreturn]] void operator()(const std::string& what) const {
    throw_line_error(path_, line_, what);
  }

 private:
  const std::string& path_;
  std::uint64_t line_;
};

// The columns of a line, in their order.
constexpr std::array<std::string_view, kMaxColumns> kColumnNames = {"record", "start",  "end",
                                                                    "insert", "strand", "name"};
enum Column : std::size_t { kRecord, kStart, kEnd, kInsert, kStrand, kName };

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::uint64_t position_of(std::string_view text, Column column, const LineError& fail) {
  const std::string what = "the " + std::string(kColumnNames[column]) + " " + in_quotes(text);
  // from_chars stops at the first non-digit and would read 1.5 as 1, so the digits are checked
  // first; after that a non-empty text can fail only by its range. Empty text does not get here,
  // as parse_line refuses empty columns.
  if (!std::ranges::all_of(text, is_digit)) fail(what + " is not a whole number from 0 on");
  std::uint64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) {
    fail(what + " is too large (outside the 64-bit range)");
  }
  return value;
}

// A line whose start and end columns hold words, as a line of column names does.
bool looks_like_a_header(const std::vector<std::string_view>& columns) {
  const auto word = [](std::string_view text) {
    // start and chromStart are words; '.', 5 and start1 are not, so a line on a whole record is
    // not taken for a header.
    return !text.empty() && is_letter(text.front()) && std::ranges::none_of(text, is_digit);
  };
  return columns.size() > kEnd && word(columns[kStart]) && word(columns[kEnd]);
}

TableEdit parse_line(std::string_view text, const LineTabs& tabs, bool first_edit,
                     const LineError& fail) {
  const std::size_t column_count = tabs.count + 1;
  // The first columns of a longer line are enough to tell a header.
  std::vector<std::string_view> columns;
  for (std::size_t column = 0; column < std::min(column_count, kMaxColumns); ++column) {
    columns.push_back(column_of(text, tabs, column));
  }
  // Comes before the column count, so that a header of three columns is told what it is, not how
  // many columns it lacks.
  if (first_edit && looks_like_a_header(columns)) {
    fail("this looks like a header line (its start and end columns read " +
         in_quotes(columns[kStart]) + " and " + in_quotes(columns[kEnd]) +
         "): a header line must begin with '#'");
  }
  if (column_count < kMinColumns || column_count > kMaxColumns) {
    fail(
        "expected 4 to 6 tab-separated columns (record, start, end, insert, strand, name), "
        "found " +
        std::to_string(column_count));
  }
  for (std::size_t column = 0; column < columns.size(); ++column) {
    if (!columns[column].empty()) continue;
    fail("the " + std::string(kColumnNames[column]) + " column is empty" +
         (column == kInsert ? ": name a record of the insert file, or '.'" : ""));
  }
  TableEdit edit;
  edit.record = columns[kRecord];
  // A single '.' goes on to position_of and fails there as no number. With both, start and end
  // stay 0 and pass the order check below.
  edit.whole_record = columns[kStart] == "." && columns[kEnd] == ".";
  if (!edit.whole_record) {
    edit.start = position_of(columns[kStart], kStart, fail);
    edit.end = position_of(columns[kEnd], kEnd, fail);
  }
  if (edit.start > edit.end) {
    fail("the start (" + std::to_string(edit.start) + ") is after the end (" +
         std::to_string(edit.end) + ")");
  }
  // An empty insert can only mean '.', as empty columns were refused above.
  if (columns[kInsert] != ".") edit.insert = columns[kInsert];
  if (columns.size() > kStrand) {
    if (columns[kStrand] != "+" && columns[kStrand] != "-") {
      fail("the strand " + in_quotes(columns[kStrand]) + " is neither '+' nor '-'");
    }
    edit.minus_strand = columns[kStrand] == "-";
  }
  if (columns.size() > kName) edit.label = columns[kName];
  return edit;
}

}  // namespace

std::vector<TableEdit> read_edit_table(const std::string& path) {
  const std::unique_ptr<ByteSource> source = open_byte_source(path);
  LineReader lines(*source);
  std::vector<TableEdit> edits;
  for (TextLine line; lines.next(line);) {
    // A carriage return before the end of the file ends a line as well as before a line feed.
    std::string_view text = line.text;
    if (line.ending.empty() && text.ends_with('\r')) text.remove_suffix(1);
    if (text.empty() || text.starts_with('#')) continue;
    // edits.empty() holds until one line has parsed, so skipped lines do not use up the header
    // check. The edit copies its columns into strings of its own, so it outlasts the line's text.
    edits.push_back(parse_line(text, line.tabs, edits.empty(), LineError(path, line.number)));
    edits.back().line = line.number;
  }
  if (edits.empty()) throw Error(in_quotes(path) + " holds no edit");
  return edits;
}

}  // namespace fasplice
