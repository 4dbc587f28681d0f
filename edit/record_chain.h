#pragma once

#include <cstdint>
#include <string>

namespace fasplice {

// Which way the chains map: from the old records to the new ones (see ChainFile), or back
// from the new records (target) to the old ones (query), the same blocks with the roles of the
// two sides exchanged, so that mapping a position through both gives it back.
enum class ChainDirection { kOldToNew, kNewToOld };

// The chain of one record, built from its aligned blocks in order along it, so that a record
// written piece by piece never holds its edits: only the chain's text so far. A block that
// continues the last one on both sides (no residue between them) joins it.
class RecordChain {
 public:
  explicit RecordChain(ChainDirection direction) : direction_(direction) {}

  // Old residues [old_start, old_start + size) align with new ones from new_start on. Blocks come
  // in order along both records; an empty one is left out.
  void add_block(std::uint64_t old_start, std::uint64_t new_start, std::uint64_t size);
  bool empty() const { return !started_; }
  // Appends the chain of record `name` (see ChainFile) to `text`, and starts afresh. Not empty.
  void append_to(std::string& text, const std::string& name, std::uint64_t old_length,
                 std::uint64_t new_length, std::uint64_t id);

 private:
  struct Block {
    std::uint64_t old_start = 0, new_start = 0, size = 0;
  };
  // The lines of the blocks before the last one, which stays open for a block that joins it.
  void close_last(const Block& next);

  ChainDirection direction_;
  bool started_ = false;
  Block first_, last_;
  std::uint64_t score_ = 0;
  std::string lines_;
};

}  // namespace fasplice
