// Lifts an annotation, and nothing else, for the benchmarks:
//   lift_annotation_bench [--kept] [--gene NAME] ANNOTATION OUTPUT RECORD OLD_LENGTH START END
//                         INSERT_LENGTH [NAMES...]
// through one edit (bench/annotation_benchmark.sh); NAMES are the other FASTA records. Without
// --kept the splice is written under every header (their features are unmapped); with it they
// stay as they are (their features are copied). With --gene, a gene NAME is generated over the
// insert (and NAME searched for in the whole annotation).
//   lift_annotation_bench --batch GENOME INSERTS TABLE ANNOTATION OUTPUT
// through a table of edits on a genome, as `fasplice --batch` plans them
// (bench/genome_benchmark.sh). Either writes OUTPUT and OUTPUT.unmapped.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "annotate/lift_annotation.h"
#include "base/io/replacing_file.h"
#include "base/source/byte_source.h"
#include "fasta/reader/indexed_fasta.h"
#include "splice/edit_table.h"
#include "splice/splice.h"

namespace {

fasplice::EditPlan one_edit_plan(char** argv, int argc, bool kept, const std::string& gene) {
  fasplice::EditPlan plan;
  plan.splice_repeated = !kept;
  plan.input_records.push_back({argv[3], std::stoull(argv[4])});
  for (int i = 8; i < argc; ++i) plan.input_records.push_back({argv[i], 0});
  fasplice::RecordEdit edit;
  edit.cut_start = std::stoull(argv[5]);
  edit.cut_end = std::stoull(argv[6]);
  edit.insert_length = std::stoull(argv[7]);
  if (!gene.empty()) {
    edit.insert_record = 0;
    edit.label = gene;
  }
  plan.edited.push_back({0, argv[3], plan.input_records[0].length, {edit}});
  return plan;
}

fasplice::EditPlan table_plan(const std::string& genome, const std::string& inserts,
                              const std::string& table) {
  fasplice::IndexedFasta features = fasplice::IndexedFasta::open(genome);
  fasplice::IndexedFasta ist = fasplice::IndexedFasta::open(inserts);
  return fasplice::splice_by_table(features, ist, fasplice::read_edit_table(table), table);
}

}  // namespace

int main(int argc, char** argv) {
  const bool batch = argc == 7 && std::strcmp(argv[1], "--batch") == 0;
  const bool kept = argc > 1 && std::strcmp(argv[1], "--kept") == 0;
  if (kept) {
    --argc;
    ++argv;
  }
  std::string gene;
  if (argc > 2 && std::strcmp(argv[1], "--gene") == 0) {
    gene = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (!batch && argc < 8) {
    std::fprintf(stderr,
                 "usage: %s [--kept] [--gene NAME] ANNOTATION OUTPUT RECORD OLD_LENGTH START END "
                 "INSERT_LENGTH [NAMES...]\n       %s --batch GENOME INSERTS TABLE ANNOTATION "
                 "OUTPUT\n",
                 argv[0], argv[0]);
    return 2;
  }
  try {
    const fasplice::EditPlan plan =
        batch ? table_plan(argv[2], argv[3], argv[4]) : one_edit_plan(argv, argc, kept, gene);
    const std::unique_ptr<fasplice::ByteSource> annotation =
        fasplice::open_byte_source(batch ? argv[5] : argv[1]);
    const fasplice::AnnotationLift lift{plan, annotation.get()};
    const std::string output = batch ? argv[6] : argv[2];
    fasplice::ReplacingFile lifted = fasplice::ReplacingFile::create(output);
    fasplice::ReplacingFile unmapped = fasplice::ReplacingFile::create(output + ".unmapped");
    const fasplice::LiftSummary summary = fasplice::lift_annotation(lift, lifted, unmapped);
    lifted.commit();
    unmapped.commit();
    std::fprintf(stderr, "%s: %llu unchanged, %llu shifted, %llu changed, %llu unmapped\n",
                 fasplice::format_name(summary.format),
                 static_cast<unsigned long long>(summary.unchanged),
                 static_cast<unsigned long long>(summary.shifted),
                 static_cast<unsigned long long>(summary.changed),
                 static_cast<unsigned long long>(summary.unmapped));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lift_annotation_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
