/*
 * Rewrites BED lines for the edited sequence, and places the BED lines that come with an insert.
 * read() parses a line into `line_`; lift(), cut_of() and place_added() then work on that line, so
 * it has to come first. Blocks are turned into absolute ranges, mapped or mirrored, and turned
 * back into offsets from the new interval when written. The piece and block vectors are scratch
 * space shared by these methods, and each use overwrites what the last one left.
 */
#include "annotate/bed_lift.h"

#include <algorithm>

namespace fasplice {
namespace {

constexpr std::size_t kStrandColumn = 5;
constexpr std::size_t kThickStartColumn = 6;
constexpr std::size_t kThickEndColumn = 7;
constexpr std::size_t kBlockCountColumn = 9;
constexpr std::size_t kBlockSizesColumn = 10;
constexpr std::size_t kBlockStartsColumn = 11;

// Reads "n1,n2,...", with or without a trailing comma (one: "5,5,," is refused).
bool read_list(std::string_view text, std::vector<std::uint64_t>& values) {
  values.clear();
  // Dropping one trailing comma up front means that a comma found later must have a number after
  // it: "5,5," gives two values, while "5,5,," still ends in a comma and fails.
  if (text.ends_with(',')) text.remove_suffix(1);
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::uint64_t value = 0;
    if (!parse_position(text.substr(0, comma), value)) return false;
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return false;
  }
  return true;
}

// Columns 7 and 8 as thickStart and thickEnd, where they hold positions within the interval
// (other BED-like files keep other values there).
bool read_thick_part(const BedLine& line, std::uint64_t& start, std::uint64_t& end) {
  // The outputs may be set even when this returns false, so callers must go by the result before
  // using them.
  return line.column_count > kThickEndColumn &&
         parse_position(line.columns[kThickStartColumn], start) &&
         parse_position(line.columns[kThickEndColumn], end) && line.start <= start &&
         start <= end && end <= line.end;
}

}  // namespace

template <typename Out>
void BedLifter::write(const BedLine& line, std::string_view chrom, Range interval,
                      bool thick_lifted, Range thick, bool blocks_lifted, bool strand_swapped,
                      std::string_view ending, Out& out) const {
  // The sizes column sets the comma style of both lists, so the rewritten sizes and starts end
  // alike.
  const bool trailing_comma = line.columns[kBlockSizesColumn].ends_with(',');
  for (std::size_t column = 0; column < line.column_count; ++column) {
    if (column > 0) out.append('\t');
    if (column == 0) {
      out.append(chrom);
    } else if (column == 1 || column == 2) {
      out.append_number(column == 1 ? interval.start : interval.end);
    } else if (strand_swapped && column == kStrandColumn && line.columns[column].size() == 1) {
      out.append(opposite_strand(line.columns[column][0]));
    } else if (thick_lifted && (column == kThickStartColumn || column == kThickEndColumn)) {
      out.append_number(column == kThickStartColumn ? thick.start : thick.end);
    } else if (blocks_lifted && column == kBlockCountColumn) {
      out.append_number(lifted_blocks_.size());
    } else if (blocks_lifted && (column == kBlockSizesColumn || column == kBlockStartsColumn)) {
      for (std::size_t i = 0; i < lifted_blocks_.size(); ++i) {
        const Range block = lifted_blocks_[i];
        // `lifted_blocks_` holds absolute ranges, while BED wants starts relative to the interval:
        // a block [120, 150) in an interval from 100 is written as size 30 and start 20.
        out.append_number(column == kBlockSizesColumn ? block.end - block.start
                                                      : block.start - interval.start);
        if (i + 1 < lifted_blocks_.size() || trailing_comma) out.append(',');
      }
    } else {
      out.append(line.columns[column]);
    }
  }
  out.append(line.extra);
  out.append(ending);
}

bool BedLifter::lift_range(const CoordinateMap& map, std::uint64_t a, std::uint64_t b,
                           Range& lifted) {
  // Spans from the first kept residue to the last, including whatever the edits put between them.
  // This overwrites `pieces_`, so a caller must be done with its earlier contents.
  map.pieces_of(a, b, pieces_);
  if (pieces_.empty()) return false;
  lifted = {pieces_.front().new_start, pieces_.back().new_end()};
  return true;
}

void BedLifter::read(const TextLine& line, const std::string& path) {
  parse_bed_line(line.text, line.tabs, path, line.number, line_);
  path_ = &path;
  number_ = line.number;
}

LiftOutcome BedLifter::lift(const CoordinateMap& map, const TextLine& text, SortedOutput& out) {
  const BedLine& line = line_;
  const std::string_view original = text.text, ending = text.ending;
  // Comes before the early return below, so malformed block columns are reported even on a line
  // that no edit touches.
  const bool has_blocks = read_blocks();
  // The passage is kept for the rest of the method, because the calls for blocks and the thick
  // part replace `pieces_`.
  const Passage passage = map.pieces_of(line.start, line.end, pieces_);
  if (passage == Passage::kBefore) {
    OutputBuffer& unchanged = out.at(line.start);
    unchanged.append(original);
    unchanged.append(ending);
    return LiftOutcome::kUnchanged;
  }
  Range interval{};
  if (has_blocks) {
    lifted_blocks_.clear();
    for (Range block : blocks_) {
      map.pieces_of(block.start, block.end, pieces_);
      for (const KeptPiece& piece : pieces_) {
        // A deletion inside the block shrinks it: the pieces around it stay one block.
        if (&piece != &pieces_.front() &&
            (stretch_blocks_ || lifted_blocks_.back().end == piece.new_start)) {
          // For a block [10, 30) with [15, 20) deleted, the pieces land on [10, 15) and [15, 25)
          // and join into [10, 25). With 4 residues inserted at 20 instead, they land on [10, 20)
          // and [24, 34): one block [10, 34) when stretching, otherwise two.
          lifted_blocks_.back().end = piece.new_end();
          continue;
        }
        // The first piece of an old block lands here even if it touches the block before, so
        // neighbouring blocks are not merged.
        lifted_blocks_.push_back({piece.new_start, piece.new_end()});
      }
    }
    if (lifted_blocks_.empty()) return LiftOutcome::kRemoved;
    // The interval is drawn in to the outermost blocks that survive, so that the first block
    // starts at offset 0 and the last one ends where the interval does.
    interval = {lifted_blocks_.front().start, lifted_blocks_.back().end};
  } else if (!lift_range(map, line.start, line.end, interval)) {
    return LiftOutcome::kRemoved;
  }
  Range thick{};
  std::uint64_t thick_start = 0, thick_end = 0;
  const bool has_thick = read_thick_part(line, thick_start, thick_end);
  if (has_thick) {
    // A thick part that the edits remove becomes empty, at the interval's start.
    if (!lift_range(map, thick_start, thick_end, thick)) thick = {interval.start, interval.start};
    // Losing an outer block can leave the interval narrower than the lifted thick part. Clamping
    // the end against the new start keeps start <= end.
    thick.start = std::clamp(thick.start, interval.start, interval.end);
    thick.end = std::clamp(thick.end, thick.start, interval.end);
  }
  // Lines still to come start where this line's first residue goes, or further on.
  const std::uint64_t least_start_to_come =
      has_blocks && passage == Passage::kMet ? map.start_of(line.start) : interval.start;
  out.put(interval.start, least_start_to_come, [&](auto& to) {
    write(line, line.columns[0], interval, has_thick, thick, has_blocks, false, ending, to);
  });
  return passage == Passage::kMoved ? LiftOutcome::kShifted : LiftOutcome::kChanged;
}

Cut BedLifter::cut_of(const CoordinateMap& map) {
  // Without block columns, the whole interval counts as one block. With them, an edit that falls
  // only in the gaps between blocks does not count as a cut.
  if (!read_blocks()) blocks_.assign(1, Range{line_.start, line_.end});
  bool met = false, kept = false;
  for (Range block : blocks_) {
    met |= map.pieces_of(block.start, block.end, pieces_) == Passage::kMet;
    // Gathered over all blocks, so a line that loses one block entirely but keeps another is cut
    // in part, not whole.
    kept |= !pieces_.empty();
  }
  return !met ? Cut::kNone : kept ? Cut::kPart : Cut::kWhole;
}

void BedLifter::place_added(const AddedPlacement& placement, std::string_view ending,
                            SortedOutput& out) {
  const BedLine& line = line_;
  // For an insert of 100 residues placed at 500, [10, 30) goes to [510, 530), or to [570, 590)
  // when reverse-complemented.
  const auto placed = [&](std::uint64_t a, std::uint64_t b) {
    const std::uint64_t start = placement.at + placement.placed_start(a, b);
    return Range{start, start + (b - a)};
  };
  const Range interval = placed(line.start, line.end);
  std::uint64_t thick_start = 0, thick_end = 0;
  const bool has_thick = read_thick_part(line, thick_start, thick_end);
  // Blocks count from the interval's start: only a mirrored interval moves them.
  const bool mirror_blocks = placement.reverse_complement && read_blocks();
  if (mirror_blocks) {
    lifted_blocks_.clear();
    // Mirroring turns the order round, so walking backwards gives ascending starts again. In that
    // reversed insert, blocks [10, 15) and [22, 30) become [570, 578) and [585, 590), written with
    // sizes 8,5 and starts 0,15.
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
      lifted_blocks_.push_back(placed(block->start, block->end));
    }
  }
  out.put(interval.start, placement.least_start_to_come(interval.start), [&](auto& to) {
    write(line, placement.record, interval, has_thick, placed(thick_start, thick_end),
          mirror_blocks, placement.reverse_complement, ending, to);
  });
}

bool BedLifter::read_blocks() {
  const BedLine& line = line_;
  const std::string& path = *path_;
  const std::uint64_t line_number = number_;
  // Lines with fewer than twelve columns have no complete block description, so they are handled
  // as plain intervals and their block columns, if present, are copied as they are.
  if (line.column_count <= kBlockStartsColumn) return false;
  std::uint64_t count = 0;
  std::vector<std::uint64_t>& sizes = block_sizes_;
  std::vector<std::uint64_t>& starts = block_starts_;
  if (!parse_position(line.columns[kBlockCountColumn], count) ||
      !read_list(line.columns[kBlockSizesColumn], sizes) ||
      !read_list(line.columns[kBlockStartsColumn], starts) || sizes.size() != count ||
      starts.size() != count) {
    throw_line_error(path, line_number,
                     "columns 10 to 12 are not a block count and that many comma-separated block "
                     "sizes and starts");
  }
  blocks_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Range block{line.start + starts[i], line.start + starts[i] + sizes[i]};
    // Blocks must come in ascending order and may touch but not overlap; lift() relies on this
    // when it takes the first and last block as the ends of the interval.
    if (block.end > line.end || (i > 0 && block.start < blocks_.back().end)) {
      throw_line_error(path, line_number,
                       "block " + std::to_string(i + 1) +
                           " overlaps the one before it or runs past the end of the interval");
    }
    blocks_.push_back(block);
  }
  return true;
}

}  // namespace fasplice
