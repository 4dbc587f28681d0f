#include "base/cpu/processor.h"

namespace fasplice {

bool processor_has_avx2() {
#if FASPLICE_AVX2_BUILDS
  // The processor is asked here rather than by libgcc's constructor, which may not have run yet
  // when a pointer is chosen while the program starts.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace fasplice
