/*
 * Looks up and rewrites column 9 attributes in single passes of for_each_attribute, whose callback
 * returns false to end the walk early. The lookups copy nothing: their results are views into the
 * caller's line and last only as long as its bytes. The rewrite relies on the same views to know
 * where in the line each value stands.
 */
#include "annotate/feature_attributes.h"

#include <algorithm>

namespace fasplice {

std::optional<std::string_view> find_attribute(AnnotationFormat format, std::string_view attributes,
                                               std::string_view key) {
  std::optional<std::string_view> found;
  for_each_attribute(format, attributes, [&](std::string_view name, std::string_view value) {
    if (name != key) return true;
    found = value;
    return false;
  });
  return found;
}

std::string_view attribute_value(AnnotationFormat format, std::string_view attributes,
                                 std::string_view key) {
  // A key with an empty value and a missing key look the same here; find_attribute tells them
  // apart.
  return find_attribute(format, attributes, key).value_or(std::string_view());
}

void append_with_id_suffix(AnnotationFormat format, std::string_view attributes,
                           std::string_view suffix, std::string& out) {
  const bool gff3 = format == AnnotationFormat::kGff3;
  std::size_t copied = 0;  // bytes of `attributes` written
  for_each_attribute(format, attributes, [&](std::string_view key, std::string_view value) {
    const bool is_id =
        gff3 ? key == "ID" || key == "Parent" : key == "gene_id" || key == "transcript_id";
    if (!is_id) return true;
    // The subtraction is valid only because the visitor's value points into `attributes` itself,
    // not into a copy.
    const std::size_t value_start = static_cast<std::size_t>(value.data() - attributes.data());
    out.append(attributes.substr(copied, value_start - copied));
    // A GTF value is one ID; a GFF3 value a list of them.
    for (std::size_t from = 0;;) {
      // For "t1,t2" and suffix "_2", the first pass finds the comma at 2 and writes "t1_2,"; the
      // second finds none, so min() gives the size, 5, and "t2_2" ends the loop.
      const std::size_t comma = gff3 ? std::min(value.find(',', from), value.size()) : value.size();
      out.append(value.substr(from, comma - from));
      out.append(suffix);
      if (comma == value.size()) break;
      out.push_back(',');
      from = comma + 1;
    }
    // Whatever follows the value, such as a GTF closing quote or the ';', goes out with the next
    // copy or the final one.
    copied = value_start + value.size();
    return true;
  });
  out.append(attributes.substr(copied));
}

GtfNames read_gtf_names(std::string_view attributes, bool with_names) {
  GtfNames names;
  names.names_read = with_names;
  // One bit for each name still wanted; without `with_names` the two name bits start clear, so
  // those keys are passed over.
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
                       // Other keys leave `bit` at 0, so a null `slot` is never written through; a
                       // repeated key finds its bit cleared, which keeps the first value.
                       if ((missing & bit) != 0) {
                         *slot = value;
                         missing &= ~bit;
                       }
                       return missing != 0;
                     });
  return names;
}

}  // namespace fasplice
