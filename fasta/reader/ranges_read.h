#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace fasplice {

// The ranges of one record that have been read, merged as they come, so that the list stays as
// short as the gaps between them.
class RangesRead {
 public:
  // Ranges mostly come in order along the record: one added after the last costs O(1), so that
  // a record read in a million pieces is not sorted a million times. A deque, since a record read
  // from its start after many short ranges further on (a VCF's REF checks, then the writer)
  // merges them from the front: a vector would move all the others each time.
  void add(std::uint64_t begin, std::uint64_t end) {
    if (begin >= end) return;
    // The first range that ends at or after `begin`: it touches the new one or lies after it.
    auto first =
        std::lower_bound(ranges_.begin(), ranges_.end(), begin,
                         [](const auto& range, std::uint64_t at) { return range.second < at; });
    if (first == ranges_.end() || first->first > end) {
      ranges_.insert(first, {begin, end});
      return;
    }
    auto after = first;
    std::uint64_t merged_end = end;
    while (after != ranges_.end() && after->first <= merged_end) {
      merged_end = std::max(merged_end, after->second);
      ++after;
    }
    first->first = std::min(first->first, begin);
    first->second = merged_end;
    ranges_.erase(first + 1, after);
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
  std::deque<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

}  // namespace fasplice
