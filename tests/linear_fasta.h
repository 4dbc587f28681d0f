#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fasta/reader/indexed_fasta.h"

namespace fasplice::testing_support {

// The plainest reading of FASTA bytes: lines split at '\n', a '\r' before it (or at the very
// end) dropped, '>' lines open records, empty lines skipped, every other byte a residue.
struct ModelRecord {
  std::string header_text;
  std::string residues;
};

inline std::vector<ModelRecord> read_linearly(const std::string& bytes) {
  std::vector<ModelRecord> records;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      records.push_back({line.substr(1), ""});
    } else if (!line.empty()) {
      records.back().residues += line;
    }
    begin = end + 1;
  }
  return records;
}

// Every record, header text and a spread of ranges of `fasta` equal the linear reading of `bytes`.
inline void expect_matches_model(const IndexedFasta& fasta, const std::string& bytes) {
  std::vector<ModelRecord> model = read_linearly(bytes);
  ASSERT_EQ(fasta.record_count(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(fasta.record(i).header_text, model[i].header_text);
    const std::string& residues = model[i].residues;
    ASSERT_EQ(fasta.residue_count(i), residues.size());
    // Every range of a small record, including ranges past its end; a sample of a large one.
    std::uint64_t step = residues.size() > 64 ? residues.size() / 7 + 1 : 1;
    for (std::uint64_t begin = 0; begin <= residues.size() + 2; begin += step) {
      for (std::uint64_t end = 0; end <= residues.size() + 2; end += step) {
        std::string expected = begin < residues.size() && begin < end
                                   ? residues.substr(begin, end - begin)
                                   : std::string();
        ASSERT_EQ(fasta.residues(i, begin, end), expected) << "range " << begin << " " << end;
      }
    }
  }
}

}  // namespace fasplice::testing_support
