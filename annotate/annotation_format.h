#pragma once

#include "base/source/byte_source.h"

namespace fasplice {

enum class AnnotationFormat { kGff3, kGtf, kBed };

// "GFF3", "GTF" or "BED", for messages.
const char* format_name(AnnotationFormat format);

// Recognises the format of an annotation file from its content, never its name:
// a "##gff-version 3" line makes it GFF3; otherwise the first feature line decides: start and
// end in columns 2 and 3 make BED, nine columns with start and end in columns 4 and 5 make GFF3
// when the first attribute is "key=value" and GTF when it is "key value". Lines that start with
// '#', blank lines and BED "track"/"browser" lines are skipped. Nine-column lines without
// attributes leave it open; when nothing else decides, GTF if one of them has an empty ninth
// column (GFF3 writes '.' there), else GFF3. Throws Error naming the file (and
// the line) when no feature line is found or the first one is of none of these formats.
AnnotationFormat detect_annotation_format(ByteSource& input);

}  // namespace fasplice
