#pragma once

// Genomes as text for the tests that hand fasplice's outputs to the field's programs.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace fasplice::testing_support {

struct Record {
  std::string name;
  std::string residues;
};

// Whether `program` is on the PATH.
inline bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string in_lines_of_60(const std::string& residues) {
  std::string lines;
  for (std::size_t at = 0; at < residues.size(); at += 60) lines += residues.substr(at, 60) + "\n";
  return lines;
}

// Of residues A, C, G and T alone.
inline std::string reverse_complement(const std::string& residues) {
  std::string result(residues.rbegin(), residues.rend());
  for (char& c : result) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  return result;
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
