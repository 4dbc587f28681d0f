#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace fasplice {

// Width of every sequence line that the tool writes; the last line of a record may be shorter.
inline constexpr std::size_t kResiduesPerLine = 60;

// Cuts `text` into consecutive pieces of kResiduesPerLine characters, the last one holding the
// remaining 1 to kResiduesPerLine characters; an empty text gives no piece. The pieces are views
// into `text` and, joined in order, give it back.
std::vector<std::string_view> split_every_60(std::string_view text);

}  // namespace fasplice
