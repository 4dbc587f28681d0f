#include "app/run.h"

#include <optional>

#include "annotate/chain.h"
#include "annotate/lift_annotation.h"
#include "fasta/io/error.h"
#include "fasta/io/output_group.h"
#include "fasta/io/replacing_file.h"
#include "fasta/reader/fai_index.h"
#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/write_fasta.h"
#include "splice/splice.h"

namespace fasplice {
namespace {

// The chain file and the lifted annotation, added to the outputs of the run.
void write_side_outputs(const Args& args, const IndexedFasta& features, const SplicePlan& plan,
                        std::vector<std::string>& notes, OutputGroup& outputs) {
  const SpliceEdit edit{std::string(record_name(features.record(0).header_text)),
                        plan.input_residues, plan.cut_start, plan.cut_end, plan.insert_residues};
  if (!args.chain.empty()) {
    const ChainFile chain = make_chain(edit);
    if (chain.text) {
      ReplacingFile file = ReplacingFile::create(args.chain);
      file.write(chain.text->data(), chain.text->size());
      outputs.add(std::move(file));
    } else {
      notes.push_back("no chain written to '" + args.chain + "': " + chain.reason_for_none);
    }
  }
  if (!args.lifted_annotation.empty()) {
    AnnotationLift lift{edit, {}, args.annotation, args.add_annotation};
    for (std::size_t i = 0; i < features.record_count(); ++i) {
      lift.fasta_record_names.emplace_back(record_name(features.record(i).header_text));
    }
    ReplacingFile lifted = ReplacingFile::create(args.lifted_annotation);
    ReplacingFile unmapped = ReplacingFile::create(args.lifted_annotation + ".unmapped");
    lift_annotation(lift, lifted, unmapped);
    outputs.add(std::move(lifted));
    outputs.add(std::move(unmapped));
  }
}

}  // namespace

std::vector<std::string> run(const Args& args) {
  IndexedFasta features = IndexedFasta::open(args.input);
  IndexedFasta ist = IndexedFasta::open(args.insert);
  std::vector<std::string> notes;
  read_consistently({&features, &ist}, [&] {
    notes.clear();
    const SplicePlan plan = splice_first_records(features, ist, args.start, args.end);
    // Every output of the run changes at its one commit, so that they always belong together.
    OutputGroup outputs;
    try {
      write_side_outputs(args, features, plan, notes, outputs);
    } catch (const LayoutMismatchError&) {
      throw;
    } catch (const Error&) {
      // A record length that an annotation contradicts may come from a layout not yet read
      // whole: both first records are read first, so that a misfit starts the run again (from a
      // scan) instead of failing it.
      features.check_residues(0, 0, features.residue_count(0));
      ist.check_residues(0, 0, ist.residue_count(0));
      throw;
    }
    write_fasta(outputs, args.output, features, plan.pieces,
                encoding_for(args.output, static_cast<unsigned>(args.threads)));
    outputs.commit();
  });
  return notes;
}

}  // namespace fasplice
