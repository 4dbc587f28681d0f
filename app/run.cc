#include "app/run.h"

#include <optional>

#include "annotate/lift_annotation.h"
#include "fasta/io/error.h"
#include "fasta/io/replacing_file.h"
#include "fasta/reader/fai_index.h"
#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/write_fasta.h"
#include "splice/model/chain.h"
#include "splice/splice.h"

namespace fasplice {
namespace {

// The chain file and the lifted annotation: written before the FASTA output, committed after it,
// so that a failure anywhere leaves every output path as it was.
class SideOutputs {
 public:
  void write(const Args& args, const IndexedFasta& features, const SplicePlan& splice,
             std::vector<std::string>& notes) {
    files_.reserve(3);  // references into it are held while it grows
    EditPlan plan;
    plan.splice_repeated = true;
    for (std::size_t i = 0; i < features.record_count(); ++i) {
      plan.input_records.push_back(
          {std::string(record_name(features.record(i).header_text)), features.residue_count(i)});
    }
    RecordEdit edit;
    edit.cut_start = splice.cut_start;
    edit.cut_end = splice.cut_end;
    edit.insert_length = splice.insert_residues;
    edit.insert_record = 0;
    plan.edited.push_back({0, plan.input_records[0].name, splice.input_residues, {edit}});
    if (!args.chain.empty()) {
      const ChainFile chain = make_chains(plan);
      if (chain.text) {
        files_.push_back(ReplacingFile::create(args.chain));
        files_.back().write(chain.text->data(), chain.text->size());
      } else {
        for (const std::string& reason : chain.reasons_for_none) {
          notes.push_back("no chain written to '" + args.chain + "': " + reason);
        }
      }
    }
    if (!args.lifted_annotation.empty()) {
      const AnnotationLift lift{plan, args.annotation, args.add_annotation};
      files_.push_back(ReplacingFile::create(args.lifted_annotation));
      ReplacingFile& lifted = files_.back();
      files_.push_back(ReplacingFile::create(args.lifted_annotation + ".unmapped"));
      lift_annotation(lift, lifted, files_.back());
    }
  }

  void commit() {
    for (ReplacingFile& file : files_) file.commit();
  }

 private:
  std::vector<ReplacingFile> files_;
};

}  // namespace

std::vector<std::string> run(const Args& args) {
  IndexedFasta features = IndexedFasta::open(args.input);
  IndexedFasta ist = IndexedFasta::open(args.insert);
  std::vector<std::string> notes;
  read_consistently({&features, &ist}, [&] {
    notes.clear();
    const SplicePlan plan = splice_first_records(features, ist, args.start, args.end);
    SideOutputs side_outputs;
    try {
      side_outputs.write(args, features, plan, notes);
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
    write_fasta(args.output, features, plan.pieces,
                encoding_for(args.output, static_cast<unsigned>(args.threads)));
    side_outputs.commit();
  });
  return notes;
}

}  // namespace fasplice
