/*
 * Cuts a text into views of at most kResiduesPerLine characters; the reserve rounds up, so 61
 * characters reserve two pieces.
 */
#include "fasta/writer/split_every_60.h"

namespace fasplice {

std::vector<std::string_view> split_every_60(std::string_view text) {
  std::vector<std::string_view> pieces;
  pieces.reserve((text.size() + kResiduesPerLine - 1) / kResiduesPerLine);
  for (std::size_t start = 0; start < text.size(); start += kResiduesPerLine) {
    pieces.push_back(text.substr(start, kResiduesPerLine));  // substr stops at the end
  }
  return pieces;
}

}  // namespace fasplice
