#include "annotate/lift_output.h"

namespace fasplice {
namespace {

// The lifted and unmapped outputs measured fastest through buffers of 256 KiB.
constexpr std::size_t kOutputBufferBytes = std::size_t{256} << 10;

}  // namespace

LiftOutput::LiftOutput(const AnnotationLift& lift, AnnotationFormat format,
                       ReplacingFile& lifted_file, ReplacingFile& unmapped_file)
    : lifted(lifted_file, lift.lifted_compressor, kOutputBufferBytes),
      sorted(lifted),
      unmapped(unmapped_file, nullptr, kOutputBufferBytes),
      unmapped_path(unmapped_file.path()) {
  summary.format = format;
}

}  // namespace fasplice
