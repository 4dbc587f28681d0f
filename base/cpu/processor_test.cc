#include "base/cpu/processor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fasplice {
namespace {

int narrow() { return 1; }
int avx2() { return 2; }

// The kernel's list of the processor's flags, where there is one, says the same; and the build
// chosen is the one the processor runs.
TEST(ProcessorTest, ChoosesTheAvx2BuildWhereTheProcessorHasIt) {
  const int chosen = FASPLICE_FOR_THIS_PROCESSOR(narrow, avx2)();
#if FASPLICE_AVX2_BUILDS
  EXPECT_EQ(chosen, processor_has_avx2() ? 2 : 1);
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && !line.starts_with("flags")) {
  }
  if (line.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
  EXPECT_EQ(processor_has_avx2(), (" " + line + " ").find(" avx2 ") != std::string::npos);
#else
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(processor_has_avx2());
#endif
}

}  // namespace
}  // namespace fasplice
