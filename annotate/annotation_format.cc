/*
 * Settles the format by reading lines until one is conclusive, judging each feature line by which
 * columns hold positions and by the first separator in its attributes. Lines that fit both
 * nine-column formats are only counted, and the answer then rests on whether one of them had an
 * empty last column. An error is left for input that gave no usable line before the reading
 * stopped.
 */
#include "annotate/annotation_format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "annotate/feature_line.h"
#include "base/io/error.h"
#include "base/text/line_reader.h"

namespace fasplice {
namespace {

// Nine-column lines without attributes read before settling on GFF3 or GTF.
constexpr int kUndecidedLinesRead = 1000;

// kEmptyAttributes: a ninth column left empty, where GFF3 writes '.': a GTF line short of the IDs
// it needs, unless another line says otherwise.
enum class Verdict { kGff3, kGtf, kBed, kGffUndecided, kEmptyAttributes, kNone };

// Counts columns from 0. A line with too few tabs gives an empty view, the same as a column that
// is present but empty.
std::string_view column(std::string_view text, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos) return {};
    text.remove_prefix(tab + 1);
  }
  return text.substr(0, text.find('\t'));
}

bool is_position(std::string_view text) {
  std::uint64_t ignored;
  return parse_position(text, ignored);
}

Verdict judge(std::string_view text) {
  // BED is tried first and without a tab count, since its lines may have any number of columns
  // from three up.
  if (is_position(column(text, 1)) && is_position(column(text, 2))) return Verdict::kBed;
  const std::size_t tabs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
  if (tabs != 8 || !is_position(column(text, 3)) || !is_position(column(text, 4))) {
    return Verdict::kNone;
  }
  std::string_view attributes = column(text, 8);
  if (attributes.empty()) return Verdict::kEmptyAttributes;
  // Whichever mark comes first decides, so later ones do no harm: "ID=x;Note=a b" meets '=' first
  // and is GFF3, while gene_id "a=b" meets the space first and is GTF. A lone "." has neither and
  // stays undecided.
  const std::size_t first_mark = attributes.find_first_of("= ");
  if (first_mark == std::string_view::npos) return Verdict::kGffUndecided;
  return attributes[first_mark] == '=' ? Verdict::kGff3 : Verdict::kGtf;
}

}  // namespace

const char* format_name(AnnotationFormat format) {
  switch (format) {
    case AnnotationFormat::kGff3:
      return "GFF3";
    case AnnotationFormat::kGtf:
      return "GTF";
    case AnnotationFormat::kBed:
      return "BED";
  }
  return "?";
}

AnnotationFormat detect_annotation_format(ByteSource& input) {
  LineReader lines(input);
  TextLine line;
  int undecided_lines = 0;
  bool empty_attributes = false;
  // Reads the flag when called, so it reflects the lines seen up to that moment.
  const auto undecided = [&] {
    return empty_attributes ? AnnotationFormat::kGtf : AnnotationFormat::kGff3;
  };
  while (lines.next(line)) {
    if (line.text.starts_with("##gff-version")) {
      std::string_view version = line.text.substr(13);
      // With nothing but blanks after the directive, the search gives npos; the minimum turns that
      // into the full length, leaving an empty version. Versions other than 3 do not decide, and
      // reading goes on.
      version.remove_prefix(std::min(version.find_first_not_of(" \t"), version.size()));
      if (version.starts_with('3')) return AnnotationFormat::kGff3;
    }
    if (!is_feature_line(line.text)) continue;
    switch (judge(line.text)) {
      case Verdict::kGff3:
        return AnnotationFormat::kGff3;
      case Verdict::kGtf:
        return AnnotationFormat::kGtf;
      case Verdict::kBed:
        return AnnotationFormat::kBed;
      case Verdict::kEmptyAttributes:
        // The flag is never cleared, so one such line outweighs later undecided ones, but a later
        // line with readable attributes still decides for itself.
        empty_attributes = true;
        [[fallthrough]];
      case Verdict::kGffUndecided:
        if (++undecided_lines == kUndecidedLinesRead) return undecided();
        break;
      case Verdict::kNone:
        if (undecided_lines > 0) return undecided();  // its own checks will report
        throw_line_error(
            input.path(), line.number,
            "cannot tell the format: expected a GFF3 or GTF line (9 tab-separated columns, "
            "start and end in columns 4 and 5) or a BED line (tab-separated chrom, start, end)");
    }
  }
  if (undecided_lines > 0) return undecided();
  throw Error(in_quotes(input.path()) +
              " holds no feature line: cannot tell its format (GFF3, GTF or BED)");
}

}  // namespace fasplice
