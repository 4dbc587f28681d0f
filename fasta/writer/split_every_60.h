#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace fasplice {

// Width of every sequence line that the tool writes; the last line of a record may be shorter.
inline constexpr std::size_t kResiduesPerLine = 60;

// The pieces of a text in lines of kResiduesPerLine, computed as they are visited, so that a
// gigabase sequence needs no list of 17 million views.
class LinePieces {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(std::string_view text, std::size_t start) : text_(text), start_(start) {}
    std::string_view operator*() const { return text_.substr(start_, kResiduesPerLine); }
    iterator& operator++() {
      start_ += kResiduesPerLine;
      if (start_ > text_.size()) start_ = text_.size();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return start_ == other.start_; }

   private:
    std::string_view text_;
    std::size_t start_ = 0;
  };

  explicit LinePieces(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }
  std::size_t size() const { return (text_.size() + kResiduesPerLine - 1) / kResiduesPerLine; }
  std::string_view operator[](std::size_t index) const {
    return text_.substr(index * kResiduesPerLine, kResiduesPerLine);
  }

 private:
  std::string_view text_;
};

// Cuts `text` into consecutive pieces of kResiduesPerLine characters, the last one holding the
// remaining 1 to kResiduesPerLine characters; an empty text gives no piece. The pieces are views
// into `text` and, joined in order, give it back.
inline LinePieces split_every_60(std::string_view text) { return LinePieces(text); }

}  // namespace fasplice
