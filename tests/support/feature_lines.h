#pragma once

// Feature lines for lift tests, built from a few values.

#include <string>

namespace fasplice::testing_support {

// A GFF3 line of record chr1 on the '+' strand, with its line end.
inline std::string gff3(const std::string& type, int start, int end, const std::string& attributes,
                        const std::string& phase = ".") {
  return "chr1\tsrc\t" + type + "\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t+\t" + phase + "\t" + attributes + "\n";
}

}  // namespace fasplice::testing_support
