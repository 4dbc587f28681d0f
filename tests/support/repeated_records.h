#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/output_group.h"
#include "fasta/writer/fasta_writer.h"

namespace fasplice::testing_support {

// Writes `output_path` through RepeatedSequenceOutput, pushing `sequence` (announced as
// `announced_residues` long) into every record that asks for it, as a run pushes its pieces.
inline WrittenSequence write_repeated(OutputGroup& outputs, const std::string& output_path,
                                      const std::vector<std::string>& header_texts,
                                      std::string_view sequence, bool count_invisible,
                                      const OutputEncoding& encoding,
                                      std::uint64_t announced_residues) {
  const std::vector<std::string_view> views(header_texts.begin(), header_texts.end());
  RepeatedSequenceOutput output(output_path, views, count_invisible, encoding, announced_residues);
  while (ResidueSink* sink = output.begin_record()) {
    if (!sequence.empty()) {
      sink->take(ResidueBlock{sequence.data(), sequence.size(), sequence.size(), 0, 0});
    }
    output.end_record();
  }
  return output.finish(outputs);
}

// The same for a plain output of the sequence's own length, counting residues outside visible
// ASCII, committed at once.
inline WrittenSequence write_records(const std::string& output_path,
                                     const std::vector<std::string>& header_texts,
                                     std::string_view sequence) {
  OutputGroup outputs;
  const WrittenSequence written =
      write_repeated(outputs, output_path, header_texts, sequence, true, {}, sequence.size());
  outputs.commit();
  return written;
}

}  // namespace fasplice::testing_support
