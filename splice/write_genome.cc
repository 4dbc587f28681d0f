#include "splice/write_genome.h"

#include "splice/splice.h"

namespace fasplice {
namespace {

// Lines that end in a line feed and share one width: the record can be passed on as it stands.
bool laid_out_plainly(const RecordLayout& layout) {
  return layout.regular && layout.fai.bytes_per_line == layout.fai.residues_per_line + 1;
}

}  // namespace

WrittenFasta write_genome(FastaOutput& output_file, IndexedFasta& features, IndexedFasta& ist,
                          const EditPlan& plan) {
  for (std::size_t record = 0; record < features.record_count(); ++record) {
    const RecordLayout& layout = features.record(record);
    if (const EditedRecord* edited = plan.edits_of(record)) {
      const std::vector<SequencePiece> pieces = pieces_of(*edited, features, ist);
      output_file.write_record(layout.header_text, [&pieces](ResidueSink& sink) {
        for (const SequencePiece& piece : pieces) stream_piece(piece, sink);
      });
      continue;
    }
    const bool as_it_stands = laid_out_plainly(layout) && layout.fai.residue_count > 0;
    output_file.write_record(
        layout.header_text,
        [&](ResidueSink& sink) {
          features.stream_residues(record, 0, layout.fai.residue_count, sink);
        },
        as_it_stands ? layout.fai.residues_per_line : kResiduesPerLine,
        /*empty_line_when_empty=*/false);
  }
  return output_file.finish();
}

}  // namespace fasplice
