#include "splice/write_genome.h"

#include "splice/splice.h"

namespace fasplice {
namespace {

// The width of a record's lines in the output: its own where its lines end in a line feed and
// share one width (the record can be passed on as it stands), else kResiduesPerLine.
std::uint64_t width_written(const RecordLayout& layout) {
  const bool as_it_stands = layout.regular && layout.fai.residue_count > 0 &&
                            layout.fai.bytes_per_line == layout.fai.residues_per_line + 1;
  return as_it_stands ? layout.fai.residues_per_line : kResiduesPerLine;
}

}  // namespace

WrittenFasta write_genome(FastaOutput& output_file, IndexedFasta& features, IndexedFasta& ist,
                          const EditPlan& plan, StreamedEdits* streamed) {
  for (std::size_t record = 0; record < features.record_count(); ++record) {
    const RecordLayout& layout = features.record(record);
    if (plan.removes(record)) {
      features.confirm_length(record);
      continue;
    }
    const EditedRecord* edited = plan.edits_of(record);
    if (edited != nullptr || (streamed != nullptr && streamed->edited(record))) {
      ResidueSink& sink = output_file.begin_record(layout.header_text);
      if (edited == nullptr) {
        streamed->write(record, sink);
      } else {
        for (const SequencePiece& piece : pieces_of(*edited, features, ist, plan.allele_residues))
          stream_piece(piece, sink);
      }
      output_file.end_record();
      // The removed residues are not read, but the edit rests on the record's length.
      features.confirm_length(record);
      continue;
    }
    const std::uint64_t width = width_written(layout);
    ResidueSink& sink =
        output_file.begin_record(layout.header_text, width, /*empty_line_when_empty=*/false);
    features.stream_residues(record, 0, layout.fai.residue_count, sink);
    output_file.end_record();
    // A layout shown wrong while the record was read may have lines of another width: the
    // record's lines, written at the old one, must then be written again.
    if (width_written(layout) != width) throw RecordsChangedError(features.path());
  }
  for (const EditedRecord& added : plan.edited) {
    if (!plan.is_new_record(added)) continue;
    ResidueSink& sink = output_file.begin_record(added.name);
    for (const SequencePiece& piece : pieces_of(added, features, ist, plan.allele_residues))
      stream_piece(piece, sink);
    output_file.end_record();
  }
  return output_file.finish();
}

}  // namespace fasplice
