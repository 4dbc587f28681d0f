#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "annotate/annotation_format.h"

namespace fasplice {

// The grammar of column 9, read and written by the functions below alone: GFF3 "key=value;..."
// and GTF `key "value"; ...`.
//
// Calls `visit(key, value)` with each attribute of column 9 of a GFF3 line ("key=value;...") or
// a GTF line (`key "value"; ...`, the spaces around the value and a pair of quotes around it
// removed), in order, until it returns false. Pairs end at every ';', within quotes too. Keys and
// values are views into `attributes`: where they stand tells a writer where to change them.
template <typename Visit>
void for_each_attribute(AnnotationFormat format, std::string_view attributes, Visit visit) {
  const bool gtf = format != AnnotationFormat::kGff3;
  const char separator = gtf ? ' ' : '=';
  const char* at = attributes.data();
  const char* const end = at + attributes.size();
  while (at != end) {
    const void* semicolon = std::memchr(at, ';', static_cast<std::size_t>(end - at));
    const char* const pair_end = semicolon != nullptr ? static_cast<const char*>(semicolon) : end;
    const char* key = at;
    at = pair_end == end ? end : pair_end + 1;
    // Keys and the spaces around values are a few bytes: a loop reads them faster than a call.
    while (key != pair_end && *key == ' ') ++key;
    const char* key_end = key;
    while (key_end != pair_end && *key_end != separator) ++key_end;
    if (key_end == pair_end || key_end == key) continue;
    const char* value = key_end + 1;
    const char* value_end = pair_end;
    if (gtf) {
      while (value != value_end && *value == ' ') ++value;
      while (value_end != value && value_end[-1] == ' ') --value_end;
      if (value_end - value >= 2 && *value == '"' && value_end[-1] == '"') {
        ++value;
        --value_end;
      }
    }
    if (!visit(std::string_view(key, static_cast<std::size_t>(key_end - key)),
               std::string_view(value, static_cast<std::size_t>(value_end - value)))) {
      return;
    }
  }
}

// The value of the first attribute `key` (see for_each_attribute), or nothing where the line has
// none.
std::optional<std::string_view> find_attribute(AnnotationFormat format, std::string_view attributes,
                                               std::string_view key);
// The same, empty where the line has none.
std::string_view attribute_value(AnnotationFormat format, std::string_view attributes,
                                 std::string_view key);

// Writes one attribute as `format` spells it, without the ';' after it: GFF3 "key=value", GTF
// `key "value"`. `out` takes bytes as OutputBuffer does.
template <typename Out>
void append_attribute(AnnotationFormat format, std::string_view key, std::string_view value,
                      Out& out) {
  const bool gtf = format != AnnotationFormat::kGff3;
  out.append(key);
  out.append(gtf ? std::string_view(" \"") : std::string_view("="));
  out.append(value);
  if (gtf) out.append(std::string_view("\""));
}

// Appends `attributes` to `out` with `suffix` after each value of the attributes that name a
// feature or its parents (GFF3 ID and Parent, GTF gene_id and transcript_id; see
// for_each_attribute): after each item of a GFF3 list ("Parent=t1,t2", empty items too), within
// the quotes of a GTF value. The rest stays byte for byte.
void append_with_id_suffix(AnnotationFormat format, std::string_view attributes,
                           std::string_view suffix, std::string& out);

// The first value of each GTF attribute that names a feature's gene or transcript (see
// for_each_attribute; empty where the line has none). Both checks of a line read them from one
// walk over its attributes, which stops once it holds every value asked for.
struct GtfNames {
  std::string_view gene_id;
  std::string_view transcript_id;
  std::string_view gene_name;        // read with `with_names` only
  std::string_view transcript_name;  // read with `with_names` only
  bool names_read = false;
};
GtfNames read_gtf_names(std::string_view attributes, bool with_names);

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
