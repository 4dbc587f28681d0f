#pragma once

// What the tests that check the program against the field's tools share.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace fasplice::testing_support {

// Whether `tool` is installed (found on the PATH).
inline bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The records of a FASTA text by the first word of their headers, residues joined.
inline std::map<std::string, std::string> records_of(const std::string& fasta) {
  std::map<std::string, std::string> records;
  std::istringstream in(fasta);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.starts_with('>')) {
      name = line.substr(1, line.find_first_of(" \t") - 1);
    } else {
      records[name] += line;
    }
  }
  return records;
}

}  // namespace fasplice::testing_support
