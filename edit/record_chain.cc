/*
 * Builds the text of one chain record while holding only its first block, its last block and the
 * lines already closed. add_block either widens the open last block or has close_last turn it into
 * a line, and append_to puts the header before those lines and the last size after them. Direction
 * matters only as text is made, where the two sides are swapped.
 */
#include "edit/record_chain.h"

#include <utility>

namespace fasplice {
namespace {

void append_number(std::string& text, std::uint64_t number, char after) {
  text += std::to_string(number);
  text += after;
}

}  // namespace

void RecordChain::add_block(std::uint64_t old_start, std::uint64_t new_start, std::uint64_t size) {
  if (size == 0) return;
  const Block next{old_start, new_start, size};
  score_ += size;
  if (!started_) {
    started_ = true;
    first_ = last_ = next;
    return;
  }
  // After (0, 0, 10), a block at (10, 10, 5) widens it to size 15, while (10, 12, 5) closes it as
  // "10 0 2" for kOldToNew.
  if (last_.old_start + last_.size == old_start && last_.new_start + last_.size == new_start) {
    last_.size += size;
    return;
  }
  close_last(next);
  last_ = next;
}

void RecordChain::close_last(const Block& next) {
  // Unsigned: a block starting before the last one's end would wrap to a huge gap.
  std::uint64_t old_gap = next.old_start - (last_.old_start + last_.size);
  std::uint64_t new_gap = next.new_start - (last_.new_start + last_.size);
  if (direction_ == ChainDirection::kNewToOld) std::swap(old_gap, new_gap);
  append_number(lines_, last_.size, ' ');
  append_number(lines_, old_gap, ' ');
  append_number(lines_, new_gap, '\n');
}

void RecordChain::append_to(std::string& text, const std::string& name, std::uint64_t old_length,
                            std::uint64_t new_length, std::uint64_t id) {
  struct Side {
    std::uint64_t length, start, end;
  };
  Side target{old_length, first_.old_start, last_.old_start + last_.size};
  Side query{new_length, first_.new_start, last_.new_start + last_.size};
  if (direction_ == ChainDirection::kNewToOld) std::swap(target, query);
  text += "chain ";
  append_number(text, score_, ' ');
  for (const Side& side : {target, query}) {
    text += name + " ";
    append_number(text, side.length, ' ');
    text += "+ ";
    append_number(text, side.start, ' ');
    append_number(text, side.end, ' ');
  }
  append_number(text, id, '\n');
  text += lines_;
  // No gap follows the last block, so its line is the size alone.
  append_number(text, last_.size, '\n');
  text += '\n';
  *this = RecordChain(direction_);
}

}  // namespace fasplice
