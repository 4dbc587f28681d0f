#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace fasplice {

// The ranges of one record that have been read, merged as they come, so that the list stays as
// short as the gaps between them.
class RangesRead {
 public:
  void add(std::uint64_t begin, std::uint64_t end) {
    if (begin >= end) return;
    ranges_.emplace_back(begin, end);
    std::sort(ranges_.begin(), ranges_.end());
    std::size_t merged = 0;
    for (const auto& range : ranges_) {
      if (merged > 0 && range.first <= ranges_[merged - 1].second) {
        ranges_[merged - 1].second = std::max(ranges_[merged - 1].second, range.second);
      } else {
        ranges_[merged++] = range;
      }
    }
    ranges_.resize(merged);
  }

  bool cover(std::uint64_t length) const {
    return ranges_.size() == 1 &&
           ranges_.front() == std::pair<std::uint64_t, std::uint64_t>{0, length};
  }

  // The ranges of [0, length) not read yet, in order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps(std::uint64_t length) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    std::uint64_t at = 0;
    for (const auto& [begin, end] : ranges_) {
      if (begin > at) gaps.emplace_back(at, begin);
      at = std::max(at, end);
    }
    if (length > at) gaps.emplace_back(at, length);
    return gaps;
  }

  bool empty() const { return ranges_.empty(); }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

}  // namespace fasplice
