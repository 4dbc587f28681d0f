#pragma once

// The byte counts written once for any width of vector: `Lanes` supplies the vector type and its
// operations (see byte_counts.cc and byte_counts_avx2.cc, each compiled for its instruction set).
// Each lane counts its matches in a byte, from -1 per match, and the lanes are summed before a
// byte can overflow.
//
// Each build must keep its own copy of every function here, or the linker may keep the AVX2 one
// for both: the functions are static, the templates are instantiated only with a type of the
// including file's unnamed namespace, and no function of the standard library is called.

#include <cstddef>

#include "fasta/format/byte_counts.h"

namespace fasplice::byte_counts {

static inline bool is_invisible(char byte) {
  return static_cast<unsigned char>(byte - 0x21) > 0x7E - 0x21;
}

// Runs `step(vector of bytes)` over whole vectors, in rounds of at most 255 vectors, calling
// `end_round()` after each; returns the bytes left over.
template <class Lanes, class Step, class EndRound>
std::size_t in_rounds(const char*& bytes, std::size_t size, Step step, EndRound end_round) {
  constexpr std::size_t kStepsBeforeOverflow = 255;
  while (size >= Lanes::kWidth) {
    const std::size_t vectors = size / Lanes::kWidth;
    const std::size_t steps = vectors < kStepsBeforeOverflow ? vectors : kStepsBeforeOverflow;
    for (std::size_t i = 0; i < steps; ++i, bytes += Lanes::kWidth) step(Lanes::load(bytes));
    end_round();
    size -= steps * Lanes::kWidth;
  }
  return size;
}

template <class Lanes>
std::size_t count_invisible_in(const char* bytes, std::size_t size) {
  using Vector = typename Lanes::Vector;
  std::size_t total = 0;
  Vector counts = Lanes::zero();
  const std::size_t rest = in_rounds<Lanes>(
      bytes, size, [&](Vector block) { counts = Lanes::sub(counts, Lanes::invisible(block)); },
      [&] {
        total += Lanes::sum(counts);
        counts = Lanes::zero();
      });
  for (std::size_t i = 0; i < rest; ++i) total += is_invisible(bytes[i]);
  return total;
}

template <class Lanes>
LineEndCounts count_line_ends_in(const char* bytes, std::size_t size) {
  using Vector = typename Lanes::Vector;
  LineEndCounts counts;
  Vector line_feeds = Lanes::zero();
  Vector carriage_returns = Lanes::zero();
  const Vector line_feed = Lanes::repeat('\n');
  const Vector carriage_return = Lanes::repeat('\r');
  const std::size_t rest = in_rounds<Lanes>(
      bytes, size,
      [&](Vector block) {
        line_feeds = Lanes::sub(line_feeds, Lanes::equal(block, line_feed));
        carriage_returns = Lanes::sub(carriage_returns, Lanes::equal(block, carriage_return));
      },
      [&] {
        counts.line_feeds += Lanes::sum(line_feeds);
        counts.carriage_returns += Lanes::sum(carriage_returns);
        line_feeds = carriage_returns = Lanes::zero();
      });
  for (std::size_t i = 0; i < rest; ++i) {
    counts.line_feeds += bytes[i] == '\n';
    counts.carriage_returns += bytes[i] == '\r';
  }
  return counts;
}

}  // namespace fasplice::byte_counts
