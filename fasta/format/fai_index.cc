#include "fasta/format/fai_index.h"

#include <charconv>

namespace fasplice {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool parse_number(std::string_view field, std::uint64_t& value) {
  if (field.empty()) return false;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

std::optional<FaiRecord> parse_line(std::string_view line) {
  std::string_view fields[5];
  for (int i = 0; i < 5; ++i) {
    std::size_t tab = line.find('\t');
    if ((i < 4) == (tab == std::string_view::npos)) return std::nullopt;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(i < 4 ? tab + 1 : line.size());
  }
  FaiRecord record;
  record.name = std::string(fields[0]);
  if (!parse_number(fields[1], record.residue_count) || !parse_number(fields[2], record.offset) ||
      !parse_number(fields[3], record.residues_per_line) ||
      !parse_number(fields[4], record.bytes_per_line)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

std::string format_fai(const std::vector<FaiRecord>& records) {
  std::string text;
  for (const FaiRecord& record : records) {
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
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    std::optional<FaiRecord> record = parse_line(text.substr(0, newline));
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
    text.remove_prefix(newline + 1);
  }
  return records;
}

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
  for (; at < header_text.size() && (header_text[at] == '\r' || !is_blank(header_text[at])); ++at) {
    if (header_text[at] != '\r') name += header_text[at];
  }
  return name;
}

}  // namespace fasplice
