#pragma once

#include <string_view>

#include "annotate/annotation_format.h"

namespace fasplice {

// The value of attribute `key` in column 9 of a GFF3 line ("key=value") or a GTF line
// (`key "value"`, the quotes removed), or empty where the line has none.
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
