#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "annotate/annotation_format.h"
#include "annotate/feature_line.h"
#include "annotate/record_roles.h"
#include "base/source/byte_source.h"
#include "base/text/line_reader.h"

namespace fasplice {

// A line's first column, by the tabs its reader found: its bytes are not read again.
inline std::string_view first_column(const TextLine& line) {
  return line.tabs.count == 0 ? line.text : line.text.substr(0, line.tabs.at[0]);
}

// GFF3's "##FASTA" line, or a header line that starts the sequences without one.
inline bool starts_sequences(AnnotationFormat format, std::string_view text) {
  return format == AnnotationFormat::kGff3 &&
         (text.starts_with("##FASTA") || text.starts_with('>'));
}

// The feature lines of the edited records of an annotation, read from its start by each pass
// that needs them before the writing pass (the places of added features, the cut transcripts).
class EditedLines {
 public:
  EditedLines(ByteSource& annotation, AnnotationFormat format, const RecordRoles& roles)
      : annotation_(annotation), format_(format), roles_(roles) {}

  AnnotationFormat format() const { return format_; }
  const RecordRoles& roles() const { return roles_; }

  // Calls visit(line, path, edited) with each feature line whose first column names
  // plan.edited[edited] (a line without tabs too: its first column is the whole line), until the
  // sequences of a GFF3 file or until visit returns false.
  template <typename Visit>
  void for_each(Visit visit) const {
    std::string seqid = "\t";  // no first column holds a tab: a record named "" is looked up too
    RecordRole role;
    LineReader lines(annotation_);
    TextLine line;
    while (lines.next(line) && !starts_sequences(format_, line.text)) {
      if (!is_feature_line(line.text)) continue;
      if (first_column(line) != seqid) {
        seqid.assign(first_column(line));
        role = roles_.looked_up(seqid);
      }
      if (role.kind != RecordRole::kEdited) continue;
      if (!visit(static_cast<const TextLine&>(line), lines.path(), role.edited)) return;
    }
  }

 private:
  ByteSource& annotation_;
  AnnotationFormat format_;
  const RecordRoles& roles_;
};

}  // namespace fasplice
