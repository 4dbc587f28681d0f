#pragma once

// Functions that run over every byte of an input have a second build for AVX2, in a file of its
// own named *_avx2.cc (compiled with -mavx2 on x86-64, see CMakeLists.txt), and are called through
// a pointer that FASPLICE_FOR_THIS_PROCESSOR chooses once: the AVX2 build where the processor has
// it, the narrow build (SSE2 on x86-64) otherwise. Elsewhere the narrow build is the only one, and
// the AVX2 build is never named, so that its file may define nothing there.
#if defined(__x86_64__) && defined(__GNUC__)
#define FASPLICE_AVX2_BUILDS 1
#define FASPLICE_FOR_THIS_PROCESSOR(narrow, avx2) \
  (::fasplice::processor_has_avx2() ? (avx2) : (narrow))
#else
#define FASPLICE_AVX2_BUILDS 0
#define FASPLICE_FOR_THIS_PROCESSOR(narrow, avx2) (narrow)
#endif

namespace fasplice {

// Whether the processor runs AVX2 instructions (asked once).
bool processor_has_avx2();

}  // namespace fasplice
