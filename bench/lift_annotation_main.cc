// Lifts an annotation through one edit, for bench/annotation_benchmark.sh, until the program has
// options of its own for it:
//   lift_annotation_bench ANNOTATION OUTPUT RECORD OLD_LENGTH START END INSERT_LENGTH [NAMES...]
// writes OUTPUT and OUTPUT.unmapped; NAMES are the FASTA records (default: RECORD alone).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "annotate/lift_annotation.h"
#include "fasta/io/replacing_file.h"

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: %s ANNOTATION OUTPUT RECORD OLD_LENGTH START END INSERT_LENGTH "
                 "[NAMES...]\n",
                 argv[0]);
    return 2;
  }
  try {
    fasplice::AnnotationLift lift;
    const std::unique_ptr<fasplice::ByteSource> annotation = fasplice::open_byte_source(argv[1]);
    lift.annotation = annotation.get();
    const std::string output = argv[2];
    lift.edit = {argv[3], std::stoull(argv[4]), std::stoull(argv[5]), std::stoull(argv[6]),
                 std::stoull(argv[7])};
    lift.fasta_record_names.assign(argv + 8, argv + argc);
    if (lift.fasta_record_names.empty()) lift.fasta_record_names.push_back(lift.edit.record_name);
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
