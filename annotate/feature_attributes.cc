#include "annotate/feature_attributes.h"

namespace fasplice {

std::string_view attribute_value(AnnotationFormat format, std::string_view attributes,
                                 std::string_view key) {
  std::string_view found;
  for_each_attribute(format, attributes, [&](std::string_view name, std::string_view value) {
    if (name != key) return true;
    found = value;
    return false;
  });
  return found;
}

}  // namespace fasplice
