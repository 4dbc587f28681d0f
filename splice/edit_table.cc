#include "splice/edit_table.h"

#include <charconv>
#include <memory>
#include <string_view>

#include "fasta/io/error.h"
#include "fasta/source/byte_source.h"

namespace fasplice {
namespace {

constexpr std::size_t kMinColumns = 4;
constexpr std::size_t kMaxColumns = 6;

std::string whole_file(const std::string& path) {
  const std::unique_ptr<ByteSource> source = open_byte_source(path);
  std::string text;
  constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  for (std::uint64_t at = 0;;) {
    text.resize(at + kPieceBytes);
    const std::size_t got = source->read_at(text.data() + at, kPieceBytes, at);
    at += got;
    if (got < kPieceBytes) {
      text.resize(at);
      return text;
    }
  }
}

class LineError {
 public:
  LineError(const std::string& path, std::uint64_t line) : path_(path), line_(line) {}
  [[noreturn]] void operator()(const std::string& what) const {
    throw Error("'" + path_ + "' line " + std::to_string(line_) + ": " + what);
  }

 private:
  const std::string& path_;
  std::uint64_t line_;
};

std::uint64_t position_of(std::string_view text, std::string_view column, const LineError& fail) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || text.front() == '-' || error != std::errc{} || stop != end) {
    fail("the " + std::string(column) + " '" + std::string(text) +
         "' is not a whole number from 0 on");
  }
  return value;
}

TableEdit parse_line(std::string_view text, const LineError& fail) {
  std::vector<std::string_view> columns;
  for (std::size_t from = 0;;) {
    const std::size_t tab = text.find('\t', from);
    columns.push_back(text.substr(from, tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  if (columns.size() < kMinColumns || columns.size() > kMaxColumns) {
    fail(
        "expected 4 to 6 tab-separated columns (record, start, end, insert, strand, name), "
        "found " +
        std::to_string(columns.size()));
  }
  TableEdit edit;
  edit.record = columns[0];
  if (edit.record.empty()) fail("the record name is empty");
  edit.start = position_of(columns[1], "start", fail);
  edit.end = position_of(columns[2], "end", fail);
  if (edit.start > edit.end) {
    fail("the start (" + std::to_string(edit.start) + ") is after the end (" +
         std::to_string(edit.end) + ")");
  }
  if (columns[3].empty()) fail("the insert is empty: name a record of the insert file, or '.'");
  if (columns[3] != ".") edit.insert = columns[3];
  if (columns.size() > 4) {
    if (columns[4] != "+" && columns[4] != "-") {
      fail("the strand '" + std::string(columns[4]) + "' is neither '+' nor '-'");
    }
    edit.minus_strand = columns[4] == "-";
  }
  if (columns.size() > 5) edit.label = columns[5];
  return edit;
}

}  // namespace

std::vector<TableEdit> read_edit_table(const std::string& path) {
  const std::string text = whole_file(path);
  std::vector<TableEdit> edits;
  std::uint64_t number = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + from, end - from);
    from = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    edits.push_back(parse_line(line, LineError(path, number)));
    edits.back().line = number;
  }
  if (edits.empty()) throw Error("'" + path + "' holds no edit");
  return edits;
}

}  // namespace fasplice
