#pragma once

#include <cstddef>

namespace fasplice {

// These counts run over every byte that a scan reads or a splice copies, so they take 16 bytes at
// a time (SSE2), or 32 where the processor has AVX2.

// Number of bytes outside visible ASCII (0x21 to 0x7E).
std::size_t count_invisible(const char* bytes, std::size_t size);

struct LineEndCounts {
  std::size_t line_feeds = 0;
  std::size_t carriage_returns = 0;
};

// Line feeds and carriage returns, counted in one pass: checking a block's line ends reads every
// byte once instead of once per kind.
LineEndCounts count_line_ends(const char* bytes, std::size_t size);

namespace byte_counts {
// The same counts without AVX2 whatever the processor, so that tests cover them everywhere.
std::size_t count_invisible_narrow(const char* bytes, std::size_t size);
LineEndCounts count_line_ends_narrow(const char* bytes, std::size_t size);
}  // namespace byte_counts

}  // namespace fasplice
