#include "annotate/feature_attributes.h"

#include <algorithm>

namespace fasplice {

std::string_view attribute_value(AnnotationFormat format, std::string_view attributes,
                                 std::string_view key) {
  const char separator = format == AnnotationFormat::kGff3 ? '=' : ' ';
  while (!attributes.empty()) {
    const std::size_t semicolon = attributes.find(';');
    std::string_view pair = attributes.substr(0, semicolon);
    attributes.remove_prefix(semicolon == std::string_view::npos ? attributes.size()
                                                                 : semicolon + 1);
    pair.remove_prefix(std::min(pair.find_first_not_of(' '), pair.size()));
    if (pair.size() <= key.size() || !pair.starts_with(key) || pair[key.size()] != separator) {
      continue;
    }
    std::string_view value = pair.substr(key.size() + 1);
    if (format == AnnotationFormat::kGff3) return value;
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    value.remove_suffix(value.size() - std::min(value.find_last_not_of(' ') + 1, value.size()));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

}  // namespace fasplice
