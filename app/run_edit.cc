#include "app/run_edit.h"

#include <sys/stat.h>

#include <array>
#include <memory>
#include <optional>

#include "annotate/edit_report.h"
#include "annotate/lift_annotation.h"
#include "app/task_beside.h"
#include "base/io/error.h"
#include "base/io/output_group.h"
#include "base/source/byte_source.h"
#include "base/source/memory_source.h"
#include "edit/chain.h"
#include "edit/record_map_feed.h"
#include "fasta/compress/bgzf_writer.h"
#include "fasta/reader/index_store.h"
#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/output_index.h"
#include "splice/arm_match.h"
#include "splice/edit_table.h"
#include "splice/splice.h"
#include "splice/write_fasta.h"
#include "splice/write_genome.h"
#include "vcf/variant_edits.h"
#include "vcf/variant_stream.h"

namespace fasplice {
namespace {

// The annotations, opened on the first attempt and kept for another: a pipe can be read only once
// (open_byte_source copies it, and the copy is read again).
struct AnnotationSources {
  std::unique_ptr<ByteSource> annotation;
  std::unique_ptr<ByteSource> added;

  void open(const EditRequest& request) {
    if (!annotation && !request.annotation.empty()) {
      annotation = open_byte_source(request.annotation);
    }
    if (!added && !request.add_annotation.empty()) {
      added = open_byte_source(request.add_annotation);
    }
  }
};

// The edit that the arms place, as a line of a table of edits, for the note that lets a run
// repeat it by its positions.
std::string arm_place_note(const ArmPlace& place, const IndexedFasta& ist, bool minus_insert) {
  return "the arms match once; the edit by positions (a line for --batch): " + place.record_name +
         "\t" + std::to_string(place.start) + "\t" + std::to_string(place.end) + "\t" +
         (ist.record_count() > 0 ? ist.record(0).fai.name : std::string(".")) + "\t" +
         (minus_insert ? "-" : "+");
}

// The single edit between the arms, planned as the edit by its positions in that record.
EditPlan plan_by_arms(const EditRequest& request, IndexedFasta& features, IndexedFasta& ist,
                      IndexedFasta& arms, std::vector<std::string>& notes) {
  const ArmPlace place = find_arm_place(features, arms, request.record);
  // A match on the minus strand puts the insert in reverse-complemented; -rc turns it once more.
  const bool minus_insert = place.minus_strand != request.reverse_complement;
  notes.push_back(arm_place_note(place, ist, minus_insert));
  return splice_named_record(features, ist, place.record_name,
                             static_cast<std::int64_t>(place.start),
                             static_cast<std::int64_t>(place.end), minus_insert, request.gene);
}

// A VCF that comes through a pipe (a FIFO, a device), copied once into an unnamed temporary file
// so that the run can read it again: to plan its variants whole where its contigs turn out to
// follow another order than the FASTA's records, or where the FASTA changes under the run.
struct VcfInput {
  FileDescriptor copy;
  std::string read_path;  // the copy, as /proc/self/fd/N; empty where the VCF is read in place
  bool readable_again = false;

  explicit VcfInput(const std::string& path) {
    struct stat info;
    // A path that cannot be looked at is left to the VCF reader, which says what is wrong.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return;
    readable_again = true;
    if (S_ISREG(info.st_mode)) return;
    bool copied = false;
    copy = open_as_file(path, copied);
    if (copied) read_path = "/proc/self/fd/" + std::to_string(copy.get());
  }
};

VariantSource variant_source(const EditRequest& request, const VcfInput& vcf) {
  return {request.from_vcf,
          {request.for_sample, static_cast<int>(request.haplotype)},
          request.keep_filtered,
          !request.report.empty(),
          vcf.read_path};
}

// Whether the variants are applied while the genome is written (see VariantStream) rather than
// planned whole: where no table's edits must be checked against them first, something is
// written, and the VCF can be read again should its contigs turn out to follow another order
// than the FASTA's records.
bool streams_variants(const EditRequest& request, const VcfInput& vcf) {
  return !request.from_vcf.empty() && request.batch.empty() && !request.dry_run &&
         vcf.readable_again;
}

// Whether a run whose variants are applied as the genome is written lifts its annotation
// meanwhile: where no report needs the variants themselves afterwards.
bool lifts_beside_writing(const EditRequest& request) {
  return !request.lifted_annotation.empty() && request.report.empty();
}

// The plan of the run; with `variants_streamed`, a VCF's variants are left to the writing.
EditPlan plan_for(const EditRequest& request, IndexedFasta& features, IndexedFasta& ist,
                  IndexedFasta* arms, const std::vector<TableEdit>& table, const VcfInput& vcf,
                  bool variants_streamed, std::vector<std::string>& notes) {
  if (!request.from_vcf.empty()) {
    EditPlan plan = request.batch.empty() ? unedited_plan(features)
                                          : splice_by_table(features, ist, table, request.batch);
    if (variants_streamed) return plan;
    for (std::string& note : add_variants(plan, features, variant_source(request, vcf)))
      notes.push_back(std::move(note));
    return plan;
  }
  if (!request.batch.empty()) return splice_by_table(features, ist, table, request.batch);
  if (arms != nullptr) return plan_by_arms(request, features, ist, *arms, notes);
  if (!request.new_record.empty()) {
    return splice_new_record(features, ist, request.new_record, request.reverse_complement,
                             request.gene);
  }
  if (!request.record.empty()) {
    return splice_named_record(features, ist, request.record, request.start, request.end,
                               request.reverse_complement, request.gene);
  }
  if (!request.annotation.empty()) {
    require_unique_first_name(
        features, "cannot lift '" + request.annotation + "' through the edit of the first record");
  }
  return splice_first_records(features, ist, request.start, request.end, request.reverse_complement,
                              request.gene);
}

void write_output_fasta(const EditRequest& request, IndexedFasta& features, IndexedFasta& ist,
                        const EditPlan& plan, std::vector<std::string>& notes, OutputGroup& outputs,
                        StreamedEdits* streamed = nullptr) {
  const OutputEncoding encoding =
      encoding_for(request.output, static_cast<unsigned>(request.threads));
  const IndexBeside beside =
      request.with_index ? IndexBeside::kAlways : IndexBeside::kWhereOneStands;
  bool indexed = false;
  if (plan.splice_repeated) {
    indexed = write_fasta(outputs, request.output, features,
                          pieces_of(plan.edited.front(), features, ist), encoding, beside);
  } else {
    const std::array<IndexedFasta*, 2> inputs{&features, &ist};
    FastaOutput output(request.output, encoding,
                       request.with_index || output_index_wanted(request.output, inputs));
    const WrittenFasta written = write_genome(output, features, ist, plan, streamed);
    output.add_to(outputs);
    refresh_index_beside(outputs, request.output, written.index, written.block_index, beside);
    indexed = written.index.has_value();
  }
  if (request.with_index && !indexed) {
    notes.push_back("no index written beside " + in_quotes(request.output) +
                    ": no .fai describes it as samtools reads it (a record without residues, a "
                    "residue outside visible ASCII or a repeated record name)");
  }
}

// The chain file `file` at `path` where some record has a chain, or else none, and the notes on
// the records without one.
void commit_chain(const std::string& path, const ChainFile& chain,
                  std::optional<ReplacingFile>& file, std::vector<std::string>& notes,
                  OutputGroup& outputs) {
  for (const std::string& reason : chain.reasons_for_none) {
    notes.push_back("no chain written " + std::string(chain.text ? "for a record in " : "to ") +
                    in_quotes(path) + ": " + reason);
  }
  if (chain.text) {
    outputs.add(std::move(*file));
  } else {
    // An earlier run's chain would pass for this run's beside the new genome.
    outputs.remove_when_committed(path);
  }
}

// One chain file, `path`, or where no record has a chain, the notes why and no file.
void write_chain(const std::string& path, const ChainFile& chain, std::vector<std::string>& notes,
                 OutputGroup& outputs) {
  std::optional<ReplacingFile> file;
  if (chain.text) {
    file.emplace(ReplacingFile::create(path));
    file->write(chain.text->data(), chain.text->size());
  }
  commit_chain(path, chain, file, notes, outputs);
}

// The FASTA output and the chains of a run whose variants are applied as the genome is written;
// where a report reads them afterwards, they join `plan`. With `feed`, a lift beside the writing
// takes the maps of their positions from it instead, each as its record is written.
void write_with_variants(const EditRequest& request, const VcfInput& vcf, IndexedFasta& features,
                         IndexedFasta& ist, EditPlan& plan, std::vector<std::string>& notes,
                         OutputGroup& outputs, RecordMapFeed* feed = nullptr) {
  VariantStream variants(features, variant_source(request, vcf));
  // A report lists each variant (and its lift then follows the writing).
  const bool read_again = feed == nullptr && !request.report.empty();
  if (read_again) variants.keep(VariantStream::Kept::kEdits);
  if (feed != nullptr) variants.hand_over(*feed);
  const std::array<std::pair<const std::string*, ChainDirection>, 2> wanted{
      {{&request.chain, ChainDirection::kOldToNew},
       {&request.undo_chain, ChainDirection::kNewToOld}}};
  std::array<std::optional<ReplacingFile>, 2> files;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i].first->empty()) continue;
    files[i].emplace(ReplacingFile::create(*wanted[i].first));
    variants.add_chain(wanted[i].second, *files[i]);
  }
  std::vector<std::string> written;
  write_output_fasta(request, features, ist, plan, written, outputs, &variants);
  // The notes in the order of a run that plans the variants first.
  for (std::string& note : variants.finish()) notes.push_back(std::move(note));
  notes.insert(notes.end(), written.begin(), written.end());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!files[i]) continue;
    commit_chain(*wanted[i].first, variants.chains(wanted[i].second), files[i], notes, outputs);
  }
  if (read_again) variants.move_into(plan);
}

void write_chains(const EditRequest& request, const EditPlan& plan, std::vector<std::string>& notes,
                  OutputGroup& outputs) {
  if (!request.chain.empty()) write_chain(request.chain, make_chains(plan), notes, outputs);
  if (!request.undo_chain.empty()) {
    write_chain(request.undo_chain, make_chains(plan, ChainDirection::kNewToOld), notes, outputs);
  }
}

// The lifted annotation and its `.unmapped` file, created before the lift writes them, and the
// lift's notes.
struct LiftedFiles {
  ReplacingFile lifted;
  ReplacingFile unmapped;
  std::vector<std::string> notes;

  static LiftedFiles create(const EditRequest& request, AnnotationSources& annotations) {
    annotations.open(request);
    ReplacingFile lifted = ReplacingFile::create(request.lifted_annotation);
    ReplacingFile unmapped = ReplacingFile::create(request.unmapped_annotation());
    return {std::move(lifted), std::move(unmapped), {}};
  }

  // Adds the lift's notes and files to the run's.
  void add_to(std::vector<std::string>& run_notes, OutputGroup& outputs) {
    run_notes.insert(run_notes.end(), notes.begin(), notes.end());
    outputs.add(std::move(lifted));
    outputs.add(std::move(unmapped));
  }
};

// Lifts the annotation into `files`; with `feed`, through the maps that it hands over as the
// genome is written. Reads only the plan, the feed and the annotations: it may run beside the
// writing.
void lift_into(const EditRequest& request, const EditPlan& plan, AnnotationSources& annotations,
               LiftedFiles& files, RecordMapFeed* feed) {
  // Compressed by its name, as the FASTA output; the unmapped file's name keeps it plain.
  const OutputEncoding encoding =
      encoding_for(request.lifted_annotation, static_cast<unsigned>(request.threads));
  std::optional<BgzfWriter> compressor;
  if (encoding.bgzf) compressor.emplace(files.lifted, encoding.level, encoding.threads);
  AnnotationLift lift{plan, annotations.annotation.get(), annotations.added.get(), request.partial,
                      compressor ? &*compressor : nullptr};
  lift.mark_frameshifts = request.partial == PartialFeatures::kStretch;
  lift.maps_as_written = feed;
  LiftSummary summary = lift_annotation(lift, files.lifted, files.unmapped);
  if (compressor) compressor->finish();
  files.notes = std::move(summary.notes);
}

// The lifted annotation, with its `.unmapped` file, where one is asked for.
void write_lifted_annotation(const EditRequest& request, const EditPlan& plan,
                             AnnotationSources& annotations, std::vector<std::string>& notes,
                             OutputGroup& outputs) {
  if (request.lifted_annotation.empty()) return;
  LiftedFiles files = LiftedFiles::create(request, annotations);
  lift_into(request, plan, annotations, files, nullptr);
  files.add_to(notes, outputs);
}

// As write_with_variants, with the annotation lifted in a second thread meanwhile: the lift of a
// record's lines waits only until the record is written, so that it costs little more than the
// writing alone.
void write_with_variants_and_lift(const EditRequest& request, const VcfInput& vcf,
                                  IndexedFasta& features, IndexedFasta& ist, EditPlan& plan,
                                  AnnotationSources& annotations, std::vector<std::string>& notes,
                                  OutputGroup& outputs) {
  LiftedFiles files = LiftedFiles::create(request, annotations);
  RecordMapFeed feed(features.record_count());
  TaskBeside lift([&] {
    try {
      lift_into(request, plan, annotations, files, &feed);
    } catch (...) {
      feed.give_up();
      throw;
    }
  });
  try {
    write_with_variants(request, vcf, features, ist, plan, notes, outputs, &feed);
  } catch (const FeedNotRead&) {
    lift.wait();  // throws the lift's error
    throw;
  } catch (...) {
    feed.abandon();
    throw;
  }
  feed.finish();
  lift.wait();
  files.add_to(notes, outputs);
}

// The FASTA output, the chains and the lifted annotation of a plan. The FASTA output is written
// first: it reads and confirms the lengths that the side outputs rest on. The lift, which reads
// only the plan, runs meanwhile in a second thread, and is kept once they are confirmed.
void write_planned_outputs(const EditRequest& request, IndexedFasta& features, IndexedFasta& ist,
                           const EditPlan& plan, AnnotationSources& annotations,
                           std::vector<std::string>& notes, OutputGroup& outputs) {
  std::optional<LiftedFiles> files;
  std::optional<TaskBeside> lift;
  if (!request.lifted_annotation.empty()) {
    files.emplace(LiftedFiles::create(request, annotations));
    lift.emplace([&] { lift_into(request, plan, annotations, *files, nullptr); });
  }
  write_output_fasta(request, features, ist, plan, notes, outputs);
  write_chains(request, plan, notes, outputs);
  if (!lift) return;
  lift->wait();
  files->add_to(notes, outputs);
}

// The insert file, or with a VCF and none given, a file of no record.
IndexedFasta open_insert(const EditRequest& request) {
  if (!request.insert.empty()) return IndexedFasta::open(request.insert);
  return IndexedFasta::open(std::make_unique<MemorySource>("(no insert file)", ""),
                            no_index_store());
}

// The report, compressed by its name as the lifted annotation is.
void write_report(const EditRequest& request, const EditPlan& plan, AnnotationSources& annotations,
                  OutputGroup& outputs) {
  annotations.open(request);
  const std::string table =
      edit_report(plan, annotations.annotation.get(), request.partial == PartialFeatures::kStretch);
  ReplacingFile report = ReplacingFile::create(request.report);
  const OutputEncoding encoding =
      encoding_for(request.report, static_cast<unsigned>(request.threads));
  if (encoding.bgzf) {
    BgzfWriter compressor(report, encoding.level, encoding.threads);
    compressor.write(table.data(), table.size());
    compressor.finish();
  } else {
    report.write(table.data(), table.size());
  }
  outputs.add(std::move(report));
}

// What a dry run without a report says it would write.
std::vector<std::string> dry_run_summary(const EditRequest& request, const EditPlan& plan) {
  std::uint64_t removed = 0, put_in = 0, added_records = 0;
  std::vector<std::string> notes;
  for (const EditedRecord& record : plan.edited) {
    if (plan.is_new_record(record)) ++added_records;
    for (const RecordEdit& edit : record.edits) {
      removed += edit.cut_end > edit.cut_start ? edit.cut_end - edit.cut_start : 0;
      put_in += edit.insert_length;
    }
    notes.push_back("dry run: record " + in_quotes(record.name) + ": " +
                    std::to_string(record.old_length) + " residues, " +
                    std::to_string(record.new_length()) + " after the edits" +
                    (plan.removes(record.record) ? " (removed)" : ""));
  }
  const std::uint64_t records =
      plan.input_records.size() - plan.removed_records.size() + added_records;
  notes.insert(notes.begin(), "dry run: nothing written; " + in_quotes(request.output) +
                                  " would hold " + std::to_string(records) + " records, " +
                                  std::to_string(plan.edited.size()) +
                                  " of them edited, added or removed: " + std::to_string(removed) +
                                  " residues removed, " + std::to_string(put_in) + " put in");
  return notes;
}

}  // namespace

std::vector<std::string> run_edit(const EditRequest& request) {
  IndexedFasta features = IndexedFasta::open(request.input);
  IndexedFasta ist = open_insert(request);
  std::optional<IndexedFasta> arms;
  if (!request.match_arms.empty()) arms.emplace(IndexedFasta::open(request.match_arms));
  const std::vector<TableEdit> table =
      request.batch.empty() ? std::vector<TableEdit>{} : read_edit_table(request.batch);
  AnnotationSources annotations;
  const VcfInput vcf(request.from_vcf);
  bool variants_streamed = streams_variants(request, vcf);
  // A layout shown wrong while a file is read gives way to a scan (see IndexedFasta); where the
  // scan finds other records than the plan rests on, the run starts again from the plan. Each
  // file is scanned so at most once: a layout from a scan that turns out wrong fails the run.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    try {
      std::vector<std::string> notes;
      EditPlan plan = plan_for(request, features, ist, arms ? &*arms : nullptr, table, vcf,
                               variants_streamed, notes);
      if (plan.splice_repeated && features.record_count() > 1) {
        notes.push_back(repeated_splice_note(features));
      }
      OutputGroup outputs;
      if (variants_streamed && lifts_beside_writing(request)) {
        write_with_variants_and_lift(request, vcf, features, ist, plan, annotations, notes,
                                     outputs);
      } else if (variants_streamed) {
        write_with_variants(request, vcf, features, ist, plan, notes, outputs);
        write_lifted_annotation(request, plan, annotations, notes, outputs);
      } else if (!request.dry_run) {
        write_planned_outputs(request, features, ist, plan, annotations, notes, outputs);
      } else if (request.report.empty()) {
        // The lines of the annotation that the report reads are checked all the same.
        annotations.open(request);
        if (annotations.annotation)
          edit_report(plan, annotations.annotation.get(),
                      request.partial == PartialFeatures::kStretch);
        const std::vector<std::string> summary = dry_run_summary(request, plan);
        notes.insert(notes.end(), summary.begin(), summary.end());
      }
      if (!request.report.empty()) write_report(request, plan, annotations, outputs);
      for (std::string& note : outputs.commit()) notes.push_back(std::move(note));
      return notes;
    } catch (const RecordsChangedError&) {
      if (attempt == kAttempts) throw;
    } catch (const VariantsOutOfOrder&) {
      variants_streamed = false;
      --attempt;
    }
  }
}

}  // namespace fasplice
