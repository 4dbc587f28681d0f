#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fasplice {

// A signed difference held in an unsigned number (two's complement) as a small number: 0, -1, 1,
// -2, ... become 0, 1, 2, 3, ...
inline std::uint64_t zigzag(std::uint64_t difference) {
  return (difference << 1) ^ (std::uint64_t{0} - (difference >> 63));
}
inline std::uint64_t unzigzag(std::uint64_t small) {
  return (small >> 1) ^ (std::uint64_t{0} - (small & 1));
}

// Where a group of numbers starts in VarintChunks.
struct ChunkPlace {
  std::uint32_t chunk = 0;
  std::uint32_t offset = 0;
};

// Unsigned numbers, 7 bits a byte, appended in groups of at most kMaxGroup to chunks that never
// move: growing adds a chunk (twice the last, up to 64 KiB) and copies nothing. A group is never
// split between chunks: one that might not fit in what is left of a chunk starts the next, which a
// reader that knows the group's size finds the same way.
class VarintChunks {
 public:
  static constexpr std::size_t kMaxGroup = 4;

  // Appends `count` numbers and returns where they start.
  ChunkPlace append(const std::uint64_t* numbers, std::size_t count);
  // Reads the `count` numbers at `place` (as appended) and moves it past them.
  void read(ChunkPlace& place, std::uint64_t* numbers, std::size_t count) const;

 private:
  static std::uint32_t size_of_chunk(std::size_t chunk);
  // `place`, or the start of the next chunk where `count` numbers might not fit.
  static ChunkPlace fitting(ChunkPlace place, std::size_t count);

  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  ChunkPlace end_;
};

// Entries appended in order and read forward, each kept as a few small numbers that say how it
// differs from the entry before (Coding::encode, Coding::decode, exact for any values), in blocks
// of kBlock entries. A block's header holds the entry before it, so a search is a binary search
// over the headers and a decoding of one block, and a Cursor that reads on from where the last
// search ended serves searches that move forward. `Coding::Entry{}` stands before the first entry.
template <typename Coding>
class DeltaBlocks {
 public:
  using Entry = typename Coding::Entry;
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kNumbers = Coding::kNumbers;
  static_assert(kNumbers <= VarintChunks::kMaxGroup);

  // An entry of the store and the one before it.
  struct Cursor {
    static constexpr std::size_t kUnset = ~std::size_t{0};

    std::size_t index = kUnset;  // of `at`: size() when past the last entry
    Entry before{};
    Entry at{};
    ChunkPlace next;  // where the entry after `at` starts
  };

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Entry& front() const { return first_; }
  const Entry& back() const { return last_; }

  void push_back(const Entry& entry) {
    std::array<std::uint64_t, kNumbers> numbers;
    Coding::encode(last_, entry, numbers.data());
    const ChunkPlace place = bytes_.append(numbers.data(), kNumbers);
    if (size_ % kBlock == 0) headers_.push_back({last_, place});
    if (size_ == 0) first_ = entry;
    last_ = entry;
    ++size_;
  }

  // Moves `cursor` to the first entry for which `before` (true for every entry up to some point
  // and false from there on) is false, or past the last. Reads on from where the cursor stands
  // when that lies ahead within its block. A cursor set before entries were added must be set
  // back to Cursor{} first.
  template <typename Before>
  void seek(Cursor& cursor, Before before) const {
    if (cursor.index == Cursor::kUnset || (cursor.index > 0 && !before(cursor.before))) {
      open(cursor, block_holding(before, 0));
    } else if (const std::size_t next = cursor.index / kBlock + 1;
               next < headers_.size() && before(headers_[next].before)) {
      open(cursor, block_holding(before, next));
    }
    while (cursor.index < size_ && before(cursor.at)) step(cursor);
  }

  // Moves `cursor` (not past the last entry) to the next entry.
  void step(Cursor& cursor) const {
    cursor.before = cursor.at;
    if (++cursor.index < size_) read(cursor);
  }

 private:
  struct Header {
    Entry before;
    ChunkPlace first;
  };

  // The last block, from `from` on, whose header's entry `before` holds for (`from` when none).
  template <typename Before>
  std::size_t block_holding(Before before, std::size_t from) const {
    if (from + 1 >= headers_.size()) return from;
    const auto found = std::partition_point(
        headers_.begin() + static_cast<std::ptrdiff_t>(from) + 1, headers_.end(),
        [&](const Header& header) { return before(header.before); });
    return static_cast<std::size_t>(found - headers_.begin()) - 1;
  }

  // Puts `cursor` on the first entry of `block`.
  void open(Cursor& cursor, std::size_t block) const {
    cursor.index = block * kBlock;
    if (block < headers_.size()) {
      cursor.before = headers_[block].before;
      cursor.next = headers_[block].first;
      read(cursor);
    } else {
      cursor.before = Entry{};
    }
  }

  void read(Cursor& cursor) const {
    std::array<std::uint64_t, kNumbers> numbers;
    bytes_.read(cursor.next, numbers.data(), kNumbers);
    cursor.at = Coding::decode(cursor.before, numbers.data());
  }

  VarintChunks bytes_;
  std::vector<Header> headers_;
  std::size_t size_ = 0;
  Entry first_{};
  Entry last_{};
};

}  // namespace fasplice
