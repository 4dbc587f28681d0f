/*
 * Searches a streamed record for several needles at once. Residues are folded to lower case into a
 * window; each time it fills, the window is sifted for candidate starts, the candidates are
 * compared in full, and the hits go to the callback. The tail of a full window is carried into the
 * next one, so a needle across the boundary is still found. Each record needs start_record before
 * its blocks and finish_record after them, since the last, partly filled window is searched only
 * there.
 */
#include "splice/needle_search.h"

#include <algorithm>
#include <cstring>

#include "base/io/error.h"

namespace fasplice {
namespace {

// Residues searched at a time (past the longest needle's carry): a few hundred KiB stay in cache.
constexpr std::size_t kWindowResidues = std::size_t{256} << 10;
// Positions sifted at a time, their marks in the first cache level.
constexpr std::size_t kSiftPositions = std::size_t{16} << 10;

}  // namespace

// The cast makes characters below 'A' wrap to large values, so one comparison tests both ends of
// the range A to Z.
char folded_residue(char residue) {
  return static_cast<unsigned char>(residue - 'A') < 26 ? static_cast<char>(residue + ('a' - 'A'))
                                                        : residue;
}

NeedleSearch::NeedleSearch(const std::vector<std::string>& needles, Found found)
    : found_(std::move(found)), hits_(needles.size()) {
  // At most 8 needles, because sift gives each one a bit of a single mark byte.
  if (needles.empty() || needles.size() > 8) throw Error("a search takes 1 to 8 needles");
  for (const std::string& residues : needles) {
    if (residues.size() < kMinNeedle) {
      throw Error("a needle of the search holds fewer than " + std::to_string(kMinNeedle) +
                  " residues");
    }
    Needle needle;
    needle.residues.resize(residues.size());
    std::ranges::transform(residues, needle.residues.begin(), folded_residue);
    for (int k = 0; k < kAnchors; ++k) {
      // Spreads the anchors evenly from the first residue to the last: a needle of 8 residues gets
      // offsets 0, 1, 2, 4, 5 and 7.
      needle.offsets[k] = k * (residues.size() - 1) / (kAnchors - 1);
      needle.anchors[k] = needle.residues[needle.offsets[k]];
    }
    longest_ = std::max(longest_, residues.size());
    needles_.push_back(std::move(needle));
  }
  // A full window thus holds exactly kWindowResidues starts at which the longest needle fits.
  window_.resize(kWindowResidues + longest_ - 1);
}

void NeedleSearch::start_record() {
  filled_ = 0;
  window_start_ = 0;
}

void NeedleSearch::take(const ResidueBlock& block) {
  for_each_residue_run(block, [this](const char* bytes, std::uint64_t count) {
    append(bytes, static_cast<std::size_t>(count));
  });
}

void NeedleSearch::finish_record() { search(true); }

void NeedleSearch::append(const char* residues, std::size_t count) {
  while (count > 0) {
    const std::size_t room = std::min(count, window_.size() - filled_);
    std::transform(residues, residues + room, window_.data() + filled_, folded_residue);
    filled_ += room;
    residues += room;
    count -= room;
    if (filled_ == window_.size()) {
      search(false);
      // The last longest_ - 1 residues start the next window: a needle may begin among them.
      const std::size_t carried = longest_ - 1;
      // The carry begins at the first start that search(false) left out, so no start is searched
      // twice or missed. A carry longer than kWindowResidues overlaps its source, hence memmove.
      std::memmove(window_.data(), window_.data() + filled_ - carried, carried);
      window_start_ += filled_ - carried;
      filled_ = carried;
    }
  }
}

// Sets bit j of marks[t] where all anchors of needle j match at window position from + t. A mark
// is set only where the whole needle lies within the filled residues, which search relies on when
// it compares.
void NeedleSearch::sift(std::size_t from, std::size_t to, std::uint8_t* marks) const {
  std::fill(marks, marks + (to - from), std::uint8_t{0});
  for (std::size_t j = 0; j < needles_.size(); ++j) {
    const Needle& needle = needles_[j];
    // Where this needle still fits: at the record's end, the shorter needles go further.
    const std::size_t fits =
        filled_ >= needle.residues.size() ? filled_ - needle.residues.size() + 1 : 0;
    const std::size_t stop = std::min(to, fits);
    if (stop <= from) continue;
    const char* const base = window_.data() + from;
    const char* const p0 = base + needle.offsets[0];
    const char* const p1 = base + needle.offsets[1];
    const char* const p2 = base + needle.offsets[2];
    const char* const p3 = base + needle.offsets[3];
    const char* const p4 = base + needle.offsets[4];
    const char* const p5 = base + needle.offsets[5];
    const auto [a0, a1, a2, a3, a4, a5] = needle.anchors;
    const auto bit = static_cast<std::uint8_t>(1u << j);
    std::uint8_t* __restrict out = marks;
    // One loop over many positions at once (vectorized): no branch per residue.
    for (std::size_t t = 0; t < stop - from; ++t) {
      // The & evaluates all six comparisons, where && would bring back a branch per residue.
      const bool candidate = (p0[t] == a0) & (p1[t] == a1) & (p2[t] == a2) & (p3[t] == a3) &
                             (p4[t] == a4) & (p5[t] == a5);
      out[t] |= candidate ? bit : std::uint8_t{0};
    }
  }
}

void NeedleSearch::search(bool record_end) {
  // Before the record's end a window shorter than the longest needle is left alone; the
  // subtraction below could otherwise wrap around.
  if (filled_ < longest_ && !record_end) return;
  const std::size_t end = record_end ? filled_ : filled_ - longest_ + 1;
  std::uint8_t marks[kSiftPositions];
  for (std::size_t from = 0; from < end; from += kSiftPositions) {
    const std::size_t to = std::min(end, from + kSiftPositions);
    sift(from, to, marks);
    // Tests eight marks at once, as nearly all are expected to be zero. The last group may be
    // shorter, so memcpy takes only the marks that exist and the rest of `eight` stays zero.
    for (std::size_t t = 0; t < to - from; t += 8) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, marks + t, std::min<std::size_t>(8, to - from - t));
      if (eight == 0) continue;
      for (std::size_t s = t; s < std::min(t + 8, to - from); ++s) {
        for (std::size_t j = 0; j < needles_.size(); ++j) {
          const std::string& needle = needles_[j].residues;
          if ((marks[s] >> j & 1) != 0 &&
              std::memcmp(window_.data() + from + s, needle.data(), needle.size()) == 0) {
            hits_[j].push_back(window_start_ + from + s);
          }
        }
      }
    }
  }
  // A window without hits makes no call. The lists are emptied after each call, so a hit is handed
  // over once.
  if (std::ranges::any_of(hits_, [](const auto& hits) { return !hits.empty(); })) {
    found_(window_start_, hits_);
    for (auto& hits : hits_) hits.clear();
  }
}

}  // namespace fasplice
