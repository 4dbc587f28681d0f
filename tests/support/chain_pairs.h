#pragma once

// What a chain file aligns, for the tests that compare chains with those of other programs.

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fasplice::testing_support {

// Residues aligned by a chain file, record by record: (old position, new position) pairs.
inline std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> aligned_pairs(
    const std::string& chains) {
  std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> pairs;
  std::istringstream in(chains);
  std::string line;
  std::string record;
  std::uint64_t t = 0, q = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string field; words >> field;) fields.push_back(field);
    if (fields.empty()) continue;
    if (fields[0] == "chain") {
      record = fields[2];
      t = std::stoull(fields[5]);
      q = std::stoull(fields[10]);
      pairs[record];
      continue;
    }
    const std::uint64_t size = std::stoull(fields[0]);
    for (std::uint64_t i = 0; i < size; ++i) pairs[record].insert({t + i, q + i});
    t += size;
    q += size;
    if (fields.size() == 3) {
      t += std::stoull(fields[1]);
      q += std::stoull(fields[2]);
    }
  }
  return pairs;
}

}  // namespace fasplice::testing_support
