#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/output_buffer.h"

namespace fasplice {

// The bytes of a line held back, taken as OutputBuffer takes them.
class HeldText {
 public:
  void append(std::string_view bytes) { text_.append(bytes); }
  void append(char byte) { text_.push_back(byte); }
  void append_number(std::uint64_t number) { text_.append(std::to_string(number)); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The lifted output of one record at a time, in the order of the lines' new starts wherever the
// annotation's lines come in the order of their starts. Lines go out as the lift writes them,
// except the few that start further on than a line still to come may start (the second part of
// an exon split by an insert, a reverse-complemented insert's features): those are held until a
// line that starts at or after them goes out, or the caller releases them (as the input passes
// them, or all at once at a comment or at the end of the record). Lines already in order keep
// it: held lines of one start go out in the order they were held, before a later line of the
// same start. Memory holds only the held lines.
class SortedOutput {
 public:
  explicit SortedOutput(OutputBuffer& out) : out_(out) {}

  // The output, for a line that starts at `start` (new, from 0) while no line still to come
  // starts before it: the held lines that start at or before it go out first, the line on a
  // line of its own after them.
  OutputBuffer& at(std::uint64_t start) {
    if (!held_.empty()) {
      release_through(start);
      end_open_line();
    }
    return out_;
  }

  // A line that starts at `start` while no line still to come starts before `bound`: `write(out)`
  // writes it to the output (see at()) where `start` <= `bound`, else to a held line.
  template <typename Write>
  void put(std::uint64_t start, std::uint64_t bound, Write write) {
    if (start <= bound) {
      write(at(start));
      return;
    }
    Held& held = held_.emplace_back(Held{start, lines_held_++, {}});
    write(held.text);
    std::push_heap(held_.begin(), held_.end(), goes_later);
  }

  bool holds_lines() const { return !held_.empty(); }
  // Lines held so far, released or not.
  std::uint64_t lines_held() const { return lines_held_; }

  // Writes out the held lines that start at or before `start`, by start.
  void release_through(std::uint64_t start);
  void release_all();

  // Whether the last line written ended with its line feed, as the caller writing to the output
  // itself says; only an annotation's last line may lack one.
  void set_last_line_ended(bool ended) { last_line_ended_ = ended; }
  // Before lines of their own after the annotation's last line: its missing line feed.
  void end_open_line() {
    if (!last_line_ended_) out_.append('\n');
    last_line_ended_ = true;
  }

 private:
  struct Held {
    std::uint64_t start;
    std::uint64_t order;  // of holding
    HeldText text;
  };
  // The heap's order: the least start, then the first held, on top.
  static bool goes_later(const Held& x, const Held& y) {
    return x.start != y.start ? x.start > y.start : x.order > y.order;
  }

  OutputBuffer& out_;
  std::vector<Held> held_;  // a heap by goes_later
  std::uint64_t lines_held_ = 0;
  bool last_line_ended_ = true;
};

}  // namespace fasplice
