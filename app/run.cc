#include "app/run.h"

#include <array>
#include <memory>
#include <optional>

#include "annotate/lift_annotation.h"
#include "fasta/io/error.h"
#include "fasta/io/replacing_file.h"
#include "fasta/reader/indexed_fasta.h"
#include "fasta/source/byte_source.h"
#include "fasta/writer/output_index.h"
#include "splice/model/chain.h"
#include "splice/splice.h"
#include "splice/write_fasta.h"
#include "splice/write_genome.h"

namespace fasplice {
namespace {

// The annotations, opened on the first attempt and kept for a second: a pipe can be read only once
// (open_byte_source copies it, and the copy is read again).
struct AnnotationSources {
  std::unique_ptr<ByteSource> annotation;
  std::unique_ptr<ByteSource> added;

  void open(const Args& args) {
    if (!annotation && !args.annotation.empty()) annotation = open_byte_source(args.annotation);
    if (!added && !args.add_annotation.empty()) added = open_byte_source(args.add_annotation);
  }
};

// The chain file and the lifted annotation: written before the FASTA output, committed after it,
// so that a failure anywhere leaves every output path as it was.
class SideOutputs {
 public:
  void write(const Args& args, const EditPlan& plan, AnnotationSources& annotations,
             std::vector<std::string>& notes) {
    files_.reserve(3);  // references into it are held while it grows
    if (!args.chain.empty()) {
      const ChainFile chain = make_chains(plan);
      for (const std::string& reason : chain.reasons_for_none) {
        notes.push_back("no chain written " +
                        std::string(chain.text ? "for a record in '" : "to '") + args.chain +
                        "': " + reason);
      }
      if (chain.text) {
        files_.push_back(ReplacingFile::create(args.chain));
        files_.back().write(chain.text->data(), chain.text->size());
      }
    }
    if (!args.lifted_annotation.empty()) {
      annotations.open(args);
      const AnnotationLift lift{plan, annotations.annotation.get(), annotations.added.get()};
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

// The plan of the edits that the command line asks for.
EditPlan plan_for(const Args& args, IndexedFasta& features, IndexedFasta& ist,
                  const std::vector<TableEdit>& table) {
  if (!args.batch.empty()) return splice_by_table(features, ist, table, args.batch);
  if (!args.record.empty()) {
    return splice_named_record(features, ist, args.record, args.start, args.end,
                               args.reverse_complement);
  }
  EditPlan plan = splice_first_records(features, ist, args.start, args.end);
  plan.edited.front().edits.front().reverse_complement = args.reverse_complement;
  return plan;
}

// A run that edits records of a genome and passes the others on.
void write_edited_genome(const Args& args, IndexedFasta& features, IndexedFasta& ist,
                         const EditPlan& plan) {
  std::array<IndexedFasta*, 2> inputs{&features, &ist};
  FastaOutput output(args.output, encoding_for(args.output, static_cast<unsigned>(args.threads)),
                     output_index_wanted(args.output, inputs));
  const WrittenFasta written = write_genome(output, features, ist, plan);
  output.commit();
  refresh_index_beside(args.output, written.index, written.block_index);
}

}  // namespace

std::vector<std::string> run(const Args& args) {
  IndexedFasta features = IndexedFasta::open(args.input);
  IndexedFasta ist = IndexedFasta::open(args.insert);
  const std::vector<TableEdit> table =
      args.batch.empty() ? std::vector<TableEdit>{} : read_edit_table(args.batch);
  std::vector<std::string> notes;
  AnnotationSources annotations;
  read_consistently({&features, &ist}, [&] {
    notes.clear();
    const EditPlan plan = plan_for(args, features, ist, table);
    SideOutputs side_outputs;
    try {
      side_outputs.write(args, plan, annotations, notes);
    } catch (const LayoutMismatchError&) {
      throw;
    } catch (const Error&) {
      // A record length that an annotation contradicts may come from a layout not yet read
      // whole: the edited records and the inserts are read first, so that a misfit starts the
      // run again (from a scan) instead of failing it.
      for (const EditedRecord& record : plan.edited) {
        features.check_residues(record.record, 0, record.old_length);
      }
      for (std::size_t i = 0; i < ist.record_count(); ++i) {
        ist.check_residues(i, 0, ist.residue_count(i));
      }
      throw;
    }
    if (plan.splice_repeated) {
      write_fasta(args.output, features, pieces_of(plan.edited.front(), features, ist),
                  encoding_for(args.output, static_cast<unsigned>(args.threads)));
    } else {
      write_edited_genome(args, features, ist, plan);
    }
    side_outputs.commit();
  });
  return notes;
}

}  // namespace fasplice
