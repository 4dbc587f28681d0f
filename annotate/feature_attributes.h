#pragma once

#include <algorithm>
#include <string_view>

#include "annotate/annotation_format.h"

namespace fasplice {

// Calls `visit(key, value)` with each attribute of column 9 of a GFF3 line ("key=value;...") or
// a GTF line (`key "value"; ...`, the quotes and spaces around the value removed), in order,
// until it returns false.
template <typename Visit>
void for_each_attribute(AnnotationFormat format, std::string_view attributes, Visit visit) {
  const char separator = format == AnnotationFormat::kGff3 ? '=' : ' ';
  while (!attributes.empty()) {
    const std::size_t semicolon = attributes.find(';');
    std::string_view pair = attributes.substr(0, semicolon);
    attributes.remove_prefix(semicolon == std::string_view::npos ? attributes.size()
                                                                 : semicolon + 1);
    pair.remove_prefix(std::min(pair.find_first_not_of(' '), pair.size()));
    const std::size_t key_end = pair.find(separator);
    if (key_end == std::string_view::npos || key_end == 0) continue;
    std::string_view value = pair.substr(key_end + 1);
    if (format != AnnotationFormat::kGff3) {
      value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
      value.remove_suffix(value.size() - std::min(value.find_last_not_of(' ') + 1, value.size()));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
    }
    if (!visit(pair.substr(0, key_end), value)) return;
  }
}

// The value of attribute `key` (see for_each_attribute), or empty where the line has none.
std::string_view attribute_value(AnnotationFormat format, std::string_view attributes,
                                 std::string_view key);

// Calls `visit` with each value of a comma-separated GFF3 list ("Parent=t1,t2"), empty ones
// skipped.
template <typename Visit>
void for_each_listed(std::string_view values, Visit visit) {
  while (!values.empty()) {
    const std::size_t comma = values.find(',');
    if (comma != 0) visit(values.substr(0, comma));
    if (comma == std::string_view::npos) break;
    values.remove_prefix(comma + 1);
  }
}

}  // namespace fasplice
