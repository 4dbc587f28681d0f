#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fasta/reader/indexed_fasta.h"
#include "fuzz/linear_model.h"

namespace fasplice::testing_support {

// Every record of `fasta` (its header text and line number, and a spread of ranges) equals the
// linear reading of `bytes` (the model that the fuzz targets hold the reader against).
inline void expect_matches_model(IndexedFasta& fasta, const std::string& bytes) {
  const fuzz::ModelFile model = fuzz::read_linearly(bytes);
  ASSERT_FALSE(model.refused);
  ASSERT_EQ(fasta.record_count(), model.records.size());
  for (std::size_t i = 0; i < model.records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(fasta.record(i).header_text, model.records[i].header_text);
    EXPECT_EQ(fasta.record(i).header_line, model.records[i].header_line);
    const std::string& residues = model.records[i].residues;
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

inline void expect_matches_model(IndexedFasta&& fasta, const std::string& bytes) {
  expect_matches_model(fasta, bytes);
}

}  // namespace fasplice::testing_support
