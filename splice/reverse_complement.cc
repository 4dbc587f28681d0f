/*
 * Streams a stretch of a record reverse-complemented in bounded memory. Pieces are read from the
 * end of the stretch towards its start, and each is reversed and complemented through a table
 * built at compile time before it goes to the sink.
 */
#include "splice/reverse_complement.h"

#include <algorithm>
#include <array>

#include "base/io/error.h"

namespace fasplice {
namespace {

// Residues read at a time: the inserts of a genome edit are small, a whole chromosome is not.
constexpr std::uint64_t kPieceResidues = std::uint64_t{256} << 10;

constexpr std::array<char, 256> complement_table() {
  // Entries that no pair fills stay '\0', the mark for a character without a complement.
  std::array<char, 256> table{};
  constexpr const char* kPairs[] = {"AT", "TA", "UA", "CG", "GC", "RY", "YR", "KM",
                                    "MK", "BV", "VB", "DH", "HD", "SS", "WW", "NN"};
  for (const char* pair : kPairs) {
    table[static_cast<unsigned char>(pair[0])] = pair[1];
    table[static_cast<unsigned char>(pair[0] - 'A' + 'a')] = static_cast<char>(pair[1] - 'A' + 'a');
  }
  return table;
}

constexpr std::array<char, 256> kComplement = complement_table();

}  // namespace

// A plain char may be negative; the cast keeps the index within 0 to 255.
char complement_of(char residue) { return kComplement[static_cast<unsigned char>(residue)]; }

void stream_reverse_complement(IndexedFasta& file, std::size_t record, std::uint64_t begin,
                               std::uint64_t end, ResidueSink& sink) {
  end = std::min(end, file.residue_count(record));
  std::string piece;
  while (end > begin) {
    // For [0, 600000) the pieces are [337856, 600000), [75712, 337856) and [0, 75712).
    const std::uint64_t from = end - std::min(end - begin, kPieceResidues);
    piece = file.residues(record, from, end);
    std::reverse(piece.begin(), piece.end());
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const char complement = complement_of(piece[i]);
      if (complement == '\0') {
        // piece[0] is the residue before `end`, so end - i is its number counted from 1. Pieces
        // handed over earlier have already reached the sink.
        throw Error("cannot reverse-complement record " + in_quotes(file.record(record).fai.name) +
                    " of " + in_quotes(file.path()) + ": " +
                    in_quotes(std::string_view(&piece[i], 1)) + " at residue " +
                    std::to_string(end - i) + " has no complement");
      }
      piece[i] = complement;
    }
    // The sink sees the bytes of `piece`, which the next round replaces.
    sink.take(ResidueBlock{piece.data(), piece.size(), piece.size(), 0, 0});
    end = from;
  }
}

}  // namespace fasplice
