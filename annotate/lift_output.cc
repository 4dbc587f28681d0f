/*
 * Sets up the buffers that a lift writes through, and turns a count of frameshifted transcripts
 * into a summary figure and, unless it is zero, a note.
 */
#include "annotate/lift_output.h"

namespace fasplice {
namespace {

// The lifted and unmapped outputs measured fastest through buffers of 256 KiB.
constexpr std::size_t kOutputBufferBytes = std::size_t{256} << 10;

}  // namespace

// Members are constructed in the order the class declares them, so `lifted` must stay declared
// before `sorted`, which is built on it. Only the lifted file is given the lift's compressor.
LiftOutput::LiftOutput(const AnnotationLift& lift, AnnotationFormat format,
                       ReplacingFile& lifted_file, ReplacingFile& unmapped_file)
    : lifted(lifted_file, lift.lifted_compressor, kOutputBufferBytes),
      sorted(lifted),
      unmapped(unmapped_file, nullptr, kOutputBufferBytes),
      unmapped_path(unmapped_file.path()) {
  summary.format = format;
}

void LiftOutput::count_frameshifts(std::uint64_t transcripts) {
  summary.frameshifted = transcripts;
  if (transcripts == 0) return;
  const bool one = transcripts == 1;
  // The mark is quoted as the format spells it, so summary.format must be set by now.
  summary.notes.push_back(std::to_string(transcripts) +
                          (one ? " transcript has a CDS" : " transcripts have a CDS") +
                          " whose length the edits change by other than a multiple of 3; its "
                          "lines are marked " +
                          (summary.format == AnnotationFormat::kGtf ? "lift_change \"frameshift\""
                                                                    : "lift_change=frameshift"));
}

}  // namespace fasplice
