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

GtfNames read_gtf_names(std::string_view attributes, bool with_names) {
  GtfNames names;
  names.names_read = with_names;
  unsigned missing = with_names ? 0b1111 : 0b0011;
  for_each_attribute(AnnotationFormat::kGtf, attributes,
                     [&](std::string_view key, std::string_view value) {
                       // By length first: most keys of a line are none of the four.
                       std::string_view* slot = nullptr;
                       unsigned bit = 0;
                       switch (key.size()) {
                         case 7:
                           if (key == "gene_id") slot = &names.gene_id, bit = 0b0001;
                           break;
                         case 13:
                           if (key == "transcript_id") slot = &names.transcript_id, bit = 0b0010;
                           break;
                         case 9:
                           if (key == "gene_name") slot = &names.gene_name, bit = 0b0100;
                           break;
                         case 15:
                           if (key == "transcript_name") {
                             slot = &names.transcript_name, bit = 0b1000;
                           }
                           break;
                       }
                       if ((missing & bit) != 0) {
                         *slot = value;
                         missing &= ~bit;
                       }
                       return missing != 0;
                     });
  return names;
}

}  // namespace fasplice
