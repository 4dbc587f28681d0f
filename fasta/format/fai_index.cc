/*
 * Converts between index records and their tab-separated text, and takes record names out of
 * header texts. Parsing is all or nothing: one line that does not fit makes parse_fai drop the
 * records it has gathered. The two name functions share one notion of a blank and differ in how
 * they treat a carriage return inside the name.
 */
#include "fasta/format/fai_index.h"

#include <charconv>

#include "base/text/text_line.h"

namespace fasplice {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// std::from_chars takes no leading space and no minus sign for an unsigned type, and reports a
// number past 64 bits as an error. It stops quietly at the first non-digit, so the check of `end`
// is what refuses "1x".
bool parse_number(std::string_view field, std::uint64_t& value) {
  if (field.empty()) return false;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

constexpr std::size_t kColumns = 5;

// A line of five tab-separated columns, four of them numbers, that ends in a line feed alone.
std::optional<FaiRecord> parse_line(const TextLine& line) {
  if (line.ending != "\n" || line.tabs.count != kColumns - 1) return std::nullopt;
  const auto column = [&](std::size_t index) { return column_of(line.text, line.tabs, index); };
  FaiRecord record;
  record.name = std::string(column(0));
  if (!parse_number(column(1), record.residue_count) || !parse_number(column(2), record.offset) ||
      !parse_number(column(3), record.residues_per_line) ||
      !parse_number(column(4), record.bytes_per_line)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

std::string format_fai(const std::vector<FaiRecord>& records) {
  std::string text;
  for (const FaiRecord& record : records) {
    // The name is written unescaped. A tab in it would add a column, and parse_line would then
    // refuse the line.
    text += record.name;
    for (std::uint64_t number :
         {record.residue_count, record.offset, record.residues_per_line, record.bytes_per_line}) {
      text += '\t';
      text += std::to_string(number);
    }
    text += '\n';
  }
  return text;
}

std::optional<std::vector<FaiRecord>> parse_fai(std::string_view text) {
  std::vector<FaiRecord> records;
  TextLines lines(text);
  for (TextLine line; lines.next(line);) {
    std::optional<FaiRecord> record = parse_line(line);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

// The result is a view into `header_text` and must not outlive those characters.
std::string_view record_name(std::string_view header_text) {
  std::size_t begin = 0;
  while (begin < header_text.size() && is_blank(header_text[begin])) ++begin;
  std::size_t end = begin;
  while (end < header_text.size() && !is_blank(header_text[end])) ++end;
  return header_text.substr(begin, end - begin);
}

std::string record_name_without_carriage_returns(std::string_view header_text) {
  // A carriage return is blank before the name, and left out within it.
  std::size_t at = 0;
  while (at < header_text.size() && is_blank(header_text[at])) ++at;
  std::string name;
  // '\r' counts as blank, so it is tested first to keep it from ending the name: "ch\rr1 x" gives
  // "chr1", where record_name gives "ch".
  for (; at < header_text.size() && (header_text[at] == '\r' || !is_blank(header_text[at])); ++at) {
    if (header_text[at] != '\r') name += header_text[at];
  }
  return name;
}

}  // namespace fasplice
