#pragma once

#include <string>

#include "edit/edit_plan.h"
#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/fasta_output.h"

namespace fasplice {

// Edits that come while the genome is written rather than from the plan: write_genome asks, for
// every record of the input that the plan keeps, in order, whether it is edited, and has an edited
// one write its new residues.
class StreamedEdits {
 public:
  virtual ~StreamedEdits() = default;
  virtual bool edited(std::size_t record) = 0;
  virtual void write(std::size_t record, ResidueSink& sink) = 0;
};

// Writes the output of a run that edits some records of a genome and keeps the others: every
// record of `features`, in file order. An edited record: its header line (every '\r' removed) and
// its new residues (see pieces_of) in lines of 60. Every other record as it stands where its lines
// end in a line feed and share one width: its header line and its residues in lines of that width
// (so that it costs a copy); otherwise (carriage returns, lines of changing width) its header line
// without '\r' and its residues in lines of 60. A removed record is left out; the records that the
// plan adds follow the input's, each its name as its header line and its residues in lines of 60.
// The residues stream from the inputs, checked as a run reads them, and the lengths of the edited
// records are confirmed (see IndexedFasta::confirm_length). The output is complete on return but
// not in place: `output_file.add_to()` hands it to the run's outputs, and the index returned goes
// beside it with refresh_index_beside. Throws Error, and RecordsChangedError where an input's
// records turn out others than planned on. The records that the plan does not edit may be edited
// by `streamed`.
WrittenFasta write_genome(FastaOutput& output_file, IndexedFasta& features, IndexedFasta& ist,
                          const EditPlan& plan, StreamedEdits* streamed = nullptr);

}  // namespace fasplice
